import QtQuick
import QtQuick.Controls
import Corvane

// Stand-in for the settings screen until it lands.
Item {
    TopBar {
        width: parent.width
        title: "Settings"
    }
}
