import QtQuick
import QtQuick.Controls
import Corvane

// The page of a picker location without the id of what it should pick for.
Item {
    Label {
        anchors.left: parent.left
        anchors.top: parent.top
        text: "No ID"
        color: Theme.bodyMedium.color
        font.pixelSize: Theme.bodyMedium.size
    }
}
