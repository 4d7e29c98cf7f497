import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// Music requests to the server's administrator: the announcement, a message, a category and
// the submit button. The outcome of every submission opens a dialog.
Item {
    id: screen

    property string _selectedCategory: "song_only"

    readonly property bool infoLoaded: ServerStatusCubit.kind === "ServerStatusLoaded"
    readonly property string announcement: infoLoaded && ServerStatusCubit.state.requestMailAnnouncement
                                           ? ServerStatusCubit.state.requestMailAnnouncement : ""
    readonly property var categories: infoLoaded ? (ServerStatusCubit.state.requestMailCategories || []) : []
    readonly property bool submitting: RequestsCubit.kind === "RequestsSubmitting"

    function _showDialog(title, message) {
        resultDialog.title = title
        resultDialog.text = message
        resultDialog.open()
    }

    Connections {
        target: RequestsCubit
        function onStateChanged() {
            if (RequestsCubit.kind === "RequestsSuccess") {
                messageField.clear()
                screen._showDialog("Request Submitted", "Your request has been submitted successfully.")
            } else if (RequestsCubit.kind === "RequestsFailure") {
                screen._showDialog("Submission Failed", ErrorText.forDisplay(RequestsCubit.state.message))
            }
        }
    }

    TopBar {
        id: bar
        width: parent.width
        Icon {
            text: "mail"
            size: 28
            color: Theme.scheme.secondary
            Layout.preferredWidth: 32
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            text: "Request"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.scheme.onSurface
            Layout.fillWidth: true
        }
    }

    // A server of another kind than Corvane's own takes no requests: say so, offer nothing.
    Column {
        objectName: "requestsUnsupported"
        visible: !ServerStatusCubit.supportsRequests
        anchors.centerIn: parent
        width: parent.width - 40
        spacing: 12
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "mail"
            size: 48
            color: Theme.scheme.onSurfaceVariant
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Requests need a Corvane server"
            font.pixelSize: Theme.titleMediumSize
            color: Theme.scheme.onSurface
        }
    }

    Flickable {
        visible: ServerStatusCubit.supportsRequests
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: body.implicitHeight + 40 + 100
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 0

            Label {
                text: "Submit Music Requests"
                font.pixelSize: Theme.titleMediumSize
                font.weight: Font.Medium
                color: Theme.scheme.onSurface
            }
            Item { Layout.preferredHeight: 10 }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Depending on your server's configuration, you may be able to request new music to be added to its library. Requests will be reviewed by the server administrator."
                font.pixelSize: Theme.bodySmall.size
                color: Theme.bodySmall.color
            }
            Label {
                objectName: "announcement"
                Layout.fillWidth: true
                Layout.topMargin: 16
                visible: screen.announcement !== ""
                wrapMode: Text.Wrap
                text: screen.announcement
                font.pixelSize: Theme.bodySmall.size
                font.italic: true
                color: Theme.bodySmall.color
            }
            Item { Layout.preferredHeight: 20 }
            ScrollView {
                Layout.fillWidth: true
                // Grows with the text up to five lines, then scrolls.
                Layout.preferredHeight: Math.max(3 * 22 + 32, Math.min(messageField.implicitHeight, 5 * 22 + 32))
                TextArea {
                    id: messageField
                    objectName: "messageField"
                    placeholderText: "Enter your request message here..."
                    placeholderTextColor: Theme.input.hint
                    wrapMode: TextEdit.Wrap
                    color: Theme.scheme.onSurface
                    font.pixelSize: Theme.bodyMedium.size
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 16
                    bottomPadding: 16
                    Accessible.name: "Request message"
                    background: Rectangle {
                        radius: Theme.input.radius
                        color: Theme.input.fill
                    }
                }
            }
            Item { Layout.preferredHeight: 20 }
            Label {
                text: "Request Category: "
                font.pixelSize: Theme.bodyMedium.size
                color: Theme.bodyMedium.color
            }
            Row {
                objectName: "categoryChooser"
                Layout.topMargin: 8
                visible: screen.categories.length > 0
                spacing: -1
                Repeater {
                    model: screen.categories
                    delegate: Button {
                        id: segment
                        required property string modelData
                        required property int index
                        readonly property bool selected: modelData === screen._selectedCategory
                        flat: true
                        checkable: true
                        checked: selected
                        text: modelData.replace(/_/g, " ")
                        Accessible.name: "Category " + text
                        leftPadding: 16
                        rightPadding: 16
                        onClicked: screen._selectedCategory = modelData
                        Accessible.onPressAction: clicked()
                        contentItem: Row {
                            spacing: 6
                            Icon {
                                visible: segment.selected
                                text: "check"
                                size: 18
                                color: Theme.scheme.onSurface
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label {
                                text: segment.text
                                color: Theme.scheme.onSurface
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        background: Rectangle {
                            implicitHeight: 40
                            radius: 0
                            color: segment.selected ? Qt.rgba(0, 1, 0.635, 0.18) : "transparent"
                            border.color: Theme.scheme.secondary
                            border.width: 1
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: 20 }
            RaisedButton {
                id: submitButton
                objectName: "submitButton"
                Layout.fillWidth: true
                fill: Theme.scheme.secondaryContainer
                textColor: "#FFFFFF"
                text: "Submit a Request"
                Accessible.name: "Submit a Request"
                enabled: !screen.submitting && messageField.text.trim().length > 0
                onClicked: RequestsCubit.submitRequest(messageField.text, screen._selectedCategory)
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    visible: screen.submitting
                    running: visible
                }
                contentItem: Label {
                    text: submitButton.text
                    visible: !screen.submitting
                    color: submitButton.enabled ? "#FFFFFF" : Theme.scheme.secondary
                    font: submitButton.font
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    AppDialog {
        id: resultDialog
        objectName: "resultDialog"
        property string text: ""
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        Label {
            width: parent.width
            // Holds the keys from the moment the dialog opens, not only once its opening
            // animation has ended: an Enter pressed at once still closes it.
            focus: true
            // Enter closes the message like its "OK".
            Keys.onReturnPressed: resultDialog.close()
            Keys.onEnterPressed: resultDialog.close()
            text: resultDialog.text
            wrapMode: Text.Wrap
            color: Theme.bodyMedium.color
            font.pixelSize: Theme.bodyMedium.size
        }
        footer: DialogFooter {
            DialogButton {
                objectName: "okButton"
                text: "OK"
                onClicked: resultDialog.close()
            }
        }
    }
}
