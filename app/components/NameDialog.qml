import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// A dialog asking for a name: an outlined one-line field, focused on open, with "Cancel" and
// the action. `submitted(text)` gets the field's text as typed; the owner decides whether
// to close. Enter submits, Escape cancels.
AppDialog {
    id: dialog

    property string hint: ""
    property string initialText: ""
    property string actionText: "OK"
    readonly property alias field: nameField

    signal submitted(string text)

    closePolicy: Popup.CloseOnEscape

    onAboutToShow: nameField.text = initialText
    onOpened: nameField.forceActiveFocus()

    contentItem: ColumnLayout {
        OutlinedTextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            Layout.topMargin: 8
            hint: dialog.hint
            placeholderText: dialog.hint
            Accessible.name: dialog.hint
            onAccepted: if (!dialog.busy) dialog.submitted(text)
        }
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
            onClicked: dialog.submitted(nameField.text)
        }
    }
}
