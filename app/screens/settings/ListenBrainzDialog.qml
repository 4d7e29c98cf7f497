import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// Connects ListenBrainz: the user's token (checked with the service before it is kept) and the
// service's address, for people who run their own. While connected it can also turn it off.
AppDialog {
    id: dialog

    readonly property bool connected: ListenBrainzPlays.status === ListenBrainzPlays.On
                                      || ListenBrainzPlays.status === ListenBrainzPlays.Refused

    function submit() {
        const token = tokenField.text.trim()
        if (token === "") return
        ListenBrainzPlays.connectAccount(token, addressField.text.trim())
        close()
    }

    title: "ListenBrainz"

    onAboutToShow: {
        tokenField.text = ""
        addressField.text = ListenBrainzPlays.address
    }
    onOpened: tokenField.forceActiveFocus()
    onClosed: tokenField.text = ""

    contentItem: ColumnLayout {
        spacing: 0

        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            text: "Paste your user token from your ListenBrainz profile page."
            color: "#BDBDBD"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        OutlinedTextField {
            id: tokenField
            objectName: "tokenField"
            Layout.fillWidth: true
            label: "User token"
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            onAccepted: dialog.submit()
        }
        OutlinedTextField {
            id: addressField
            objectName: "addressField"
            Layout.fillWidth: true
            Layout.topMargin: 12
            label: "Server address"
            hint: "https://api.listenbrainz.org"
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            onAccepted: dialog.submit()
        }
        Label {
            objectName: "twiceWarning"
            Layout.fillWidth: true
            Layout.topMargin: 12
            text: "If your music server already forwards your plays to ListenBrainz, leave this off: "
                  + "each play would count twice."
            color: "#FFB74D"
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }

    footer: DialogFooter {
        DialogButton {
            objectName: "turnOffButton"
            visible: dialog.connected
            text: "Turn off"
            onClicked: {
                ListenBrainzPlays.disconnectAccount()
                dialog.close()
            }
        }
        DialogButton {
            objectName: "cancelButton"
            text: "Cancel"
            onClicked: dialog.close()
        }
        DialogButton {
            objectName: "connectButton"
            text: "Check and save"
            filled: true
            enabled: tokenField.text.trim() !== ""
            onClicked: dialog.submit()
        }
    }
}
