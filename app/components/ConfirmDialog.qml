import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// A yes-or-no question: the text, "Cancel" and a red "Delete". Enter confirms, Escape
// cancels; `confirmed()` leaves closing to the owner.
AppDialog {
    id: dialog

    property string text: ""
    property string actionText: "Delete"

    signal confirmed()

    closePolicy: Popup.CloseOnEscape

    onOpened: contentItem.forceActiveFocus()

    contentItem: Label {
        objectName: "confirmText"
        text: dialog.text
        wrapMode: Text.Wrap
        color: "#E0E0E0"
        font.pixelSize: 14
        focus: true
        Keys.onReturnPressed: if (!dialog.busy) dialog.confirmed()
        Keys.onEnterPressed: if (!dialog.busy) dialog.confirmed()
    }

    footer: DialogFooter {
        DialogButton {
            objectName: "cancelButton"
            text: "Cancel"
            Accessible.name: text
            onClicked: dialog.close()
        }
        DialogButton {
            objectName: "actionButton"
            text: dialog.actionText
            Accessible.name: text
            enabled: !dialog.busy
            contentItem: Label {
                text: parent.text
                font: parent.font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: "#F44336"
                opacity: parent.enabled ? 1 : 0.38
            }
            onClicked: dialog.confirmed()
        }
    }
}
