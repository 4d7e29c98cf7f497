import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// A failure in place of a page's contents: a red error icon above the message in grey,
// centred vertically. The message is shown without its "Exception: " prefixes.
Item {
    id: view

    property string message: ""

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, view.width)
        spacing: 10

        Icon {
            Layout.alignment: Qt.AlignHCenter
            text: "error_outline"
            size: 40
            color: "#FF5252"
        }
        Label {
            objectName: "errorText"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: view.width
            text: ErrorText.forDisplay(view.message)
            color: "#9E9E9E"
            font.pixelSize: Theme.bodyMedium.size
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.name: text
        }
    }
}
