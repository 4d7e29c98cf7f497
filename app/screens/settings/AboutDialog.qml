import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The application's name and version, and on request the libraries it is built with and
// their licences.
AppDialog {
    id: dialog

    property bool showingLicenses: false

    title: showingLicenses ? "Licenses" : ""
    width: Math.min(showingLicenses ? 520 : 400, parent ? parent.width - 48 : 400)
    onAboutToShow: showingLicenses = false

    contentItem: StackLayout {
        currentIndex: dialog.showingLicenses ? 1 : 0
        focus: true
        // Enter closes the dialog like its "Close".
        Keys.onReturnPressed: dialog.close()
        Keys.onEnterPressed: dialog.close()
        implicitHeight: dialog.showingLicenses ? licenseList.implicitHeight : about.implicitHeight

        RowLayout {
            id: about
            spacing: 24

            Image {
                source: "qrc:/assets/icon/corvane-256.png"
                sourceSize: Qt.size(96, 96)
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                visible: status === Image.Ready
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "aboutName"
                    text: AppInfo.appName
                    font.pixelSize: 24
                    color: "#FFFFFF"
                }
                Label {
                    objectName: "aboutVersion"
                    text: "v" + AppInfo.appVersion
                    font.pixelSize: 14
                    color: "#9E9E9E"
                }
            }
        }

        Flickable {
            id: licenseList
            objectName: "licenseList"
            readonly property int count: licenses.count
            implicitHeight: Math.min(licenseColumn.implicitHeight, 360)
            contentHeight: licenseColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: licenseColumn
                width: licenseList.width
                spacing: 12
                Repeater {
                    id: licenses
                    model: AppInfo.libraries
                    delegate: Column {
                        id: entry
                        required property var modelData
                        width: licenseColumn.width
                        spacing: 2
                        Label {
                            text: entry.modelData.version !== "" ? entry.modelData.name + " " + entry.modelData.version
                                                                  : entry.modelData.name
                            font.pixelSize: 16
                            font.weight: 600
                            color: "#E0E0E0"
                        }
                        Label {
                            text: entry.modelData.license
                            font.pixelSize: 14
                            color: "#9E9E9E"
                        }
                    }
                }
            }
        }
    }

    footer: DialogFooter {
        DialogButton {
            objectName: "licensesButton"
            text: dialog.showingLicenses ? "Back" : "View licenses"
            onClicked: dialog.showingLicenses = !dialog.showingLicenses
        }
        DialogButton {
            objectName: "closeButton"
            text: "Close"
            onClicked: dialog.close()
        }
    }
}
