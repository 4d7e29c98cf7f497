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
        implicitHeight: dialog.showingLicenses ? Math.min(licenseList.contentHeight, 360) : about.implicitHeight

        ColumnLayout {
            id: about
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

        ListView {
            id: licenseList
            objectName: "licenseList"
            clip: true
            model: AppInfo.libraries
            spacing: 12
            ScrollBar.vertical: ScrollBar {}
            delegate: ColumnLayout {
                required property var modelData
                width: ListView.view.width
                spacing: 2
                Label {
                    text: modelData.version !== "" ? modelData.name + " " + modelData.version : modelData.name
                    font.pixelSize: 16
                    font.weight: 600
                    color: "#E0E0E0"
                }
                Label {
                    text: modelData.license
                    font.pixelSize: 14
                    color: "#9E9E9E"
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
