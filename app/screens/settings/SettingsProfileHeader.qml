import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The logged-in user's block at the top of the settings page; nothing when nobody is
// logged in.
Item {
    id: header

    readonly property bool authenticated: AuthCubit.kind === "AuthAuthenticated"
    readonly property var user: authenticated ? AuthCubit.state.user : undefined

    Layout.fillWidth: true
    visible: authenticated
    implicitHeight: authenticated ? content.implicitHeight + 32 : 0

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Item {
            id: avatar
            implicitWidth: 80
            implicitHeight: 80

            RoundedImage {
                id: picture
                anchors.fill: parent
                source: "qrc:/assets/default-avatar.jpg"
                radius: width / 2
            }
            // Drawn while the picture is missing.
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "#1E1E1E"
                visible: picture.status !== RoundedImage.Ready
                Label {
                    anchors.centerIn: parent
                    text: "\ue7fd" // person
                    font.family: "Material Icons"
                    font.pixelSize: 48
                    color: "#808080"
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "profileName"
                Layout.fillWidth: true
                text: header.user ? header.user.username : "Anonymous"
                font.pixelSize: 20
                font.weight: 700
                color: "#FFFFFF"
                elide: Text.ElideRight
            }
            Label {
                text: "Beta Tester"
                font.pixelSize: 16
                color: "#9E9E9E"
            }
        }
    }
}
