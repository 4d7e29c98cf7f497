import QtQuick
import QtQuick.Controls
import Corvane

// The page of a folder location without its folder id.
Item {
    Label {
        anchors.centerIn: parent
        text: "Invalid link."
        color: Theme.bodyMedium.color
        font.pixelSize: Theme.bodyMedium.size
    }
}
