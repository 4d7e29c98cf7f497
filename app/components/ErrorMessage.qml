import QtQuick
import QtQuick.Controls
import Corvane

// A failure, centred: an error-outline icon, a gap, and the message in grey.
Column {
    id: root
    property string message: ""

    spacing: 10
    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "error_outline"
        size: 40
        color: "#FF5252"
    }
    Label {
        width: Math.min(implicitWidth, root.parent ? root.parent.width - 32 : implicitWidth)
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.message
        color: "#9E9E9E"
        Accessible.name: root.message
    }
}
