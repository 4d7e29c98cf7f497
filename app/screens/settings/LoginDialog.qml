import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// Asks for a user name and a password. ask(callback) opens it; when it closes, the callback
// gets {username, password}, both trimmed, or null for "Cancel" or an empty field.
AppDialog {
    id: dialog

    property var _callback: null
    property var _result: null

    function ask(callback) {
        _callback = callback
        open()
    }

    function submit() {
        const username = usernameField.text.trim()
        const password = passwordField.text.trim()
        _result = username !== "" && password !== "" ? { username: username, password: password } : null
        close()
    }

    title: "Log in"

    onAboutToShow: {
        _result = null
        usernameField.text = ""
        passwordField.text = ""
    }
    onOpened: usernameField.forceActiveFocus()
    onClosed: {
        const callback = _callback
        const result = _result
        _callback = null
        _result = null
        // The texts live only as long as the dialog is open.
        usernameField.text = ""
        passwordField.text = ""
        if (callback) callback(result)
    }

    contentItem: ColumnLayout {
        spacing: 0

        OutlinedTextField {
            id: usernameField
            objectName: "usernameField"
            Layout.fillWidth: true
            label: "Username"
            onAccepted: passwordField.forceActiveFocus()
        }
        Item { implicitHeight: 12 }
        OutlinedTextField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            // An OpenSubsonic server that takes API keys takes one here in place of the password.
            label: ServerStatusCubit.acceptsApiKeys ? "Password or API key" : "Password"
            echoMode: TextInput.Password
            passwordCharacter: "•"
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData | Qt.ImhHiddenText
            onAccepted: dialog.submit()
        }
        Item { implicitHeight: 8 }
    }

    footer: DialogFooter {
        DialogButton {
            objectName: "cancelButton"
            text: "Cancel"
            onClicked: dialog.close()
        }
        DialogButton {
            objectName: "loginButton"
            text: "Log in"
            filled: true
            onClicked: dialog.submit()
        }
    }
}
