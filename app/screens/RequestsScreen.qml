import QtQuick
import QtQuick.Controls
import Corvane

// Stand-in for the music requests screen until it lands.
Item {
    TopBar {
        width: parent.width
        title: "Request"
    }
}
