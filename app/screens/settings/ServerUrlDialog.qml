import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// Edits the server address. ask(currentUrl, showLogoutWarning, callback) opens it; when it
// closes, the callback gets the field's text trimmed (possibly empty), or null for "Cancel".
AppDialog {
    id: dialog

    property string currentUrl
    property bool showLogoutWarning: false
    property var _callback: null
    property var _result: null

    function ask(url, logoutWarning, callback) {
        currentUrl = url
        showLogoutWarning = logoutWarning
        _callback = callback
        open()
    }

    function submit() {
        _result = urlField.text.trim()
        close()
    }

    title: "Edit server"

    onAboutToShow: {
        _result = null
        urlField.text = currentUrl
    }
    onOpened: urlField.forceActiveFocus()
    onClosed: {
        const callback = _callback
        const result = _result
        _callback = null
        _result = null
        urlField.text = ""
        if (callback) callback(result)
    }

    contentItem: ColumnLayout {
        spacing: 0

        OutlinedTextField {
            id: urlField
            objectName: "urlField"
            Layout.fillWidth: true
            label: "Server URL"
            hint: "https://music.example.com"
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            onAccepted: dialog.submit()
        }
        Label {
            objectName: "logoutWarning"
            Layout.fillWidth: true
            Layout.topMargin: 12
            visible: dialog.showLogoutWarning
            text: "Changing the server URL will log you out."
            color: "#F44336"
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }

    footer: DialogFooter {
        DialogButton {
            objectName: "cancelButton"
            text: "Cancel"
            onClicked: dialog.close()
        }
        DialogButton {
            objectName: "saveButton"
            text: "Save"
            filled: true
            onClicked: dialog.submit()
        }
    }
}
