import QtQuick
import QtQuick.Controls
import Corvane

// Stand-in for the search screen until it lands.
Item {
    TopBar {
        width: parent.width
        Icon {
            text: "search"
            size: 28
            color: Theme.scheme.secondary
        }
        Label {
            text: "Search"
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }
}
