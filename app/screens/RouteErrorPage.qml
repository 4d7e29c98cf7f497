import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The page of a location that matches no route.
Item {
    property string location: ""

    TopBar {
        id: bar
        width: parent.width
        leading: "close"
        title: "Page not found"
    }
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 10
        Icon {
            text: "error_outline"
            size: 40
            color: Theme.scheme.error
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "There is no page at " + location
            color: Theme.bodyMedium.color
            font.pixelSize: Theme.bodyMedium.size
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
