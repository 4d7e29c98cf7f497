import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The strip under a page's top bar while the library shown is the copy kept on disk, because
// the server cannot be reached. It takes no room otherwise.
Rectangle {
    id: banner
    objectName: "offlineBanner"

    visible: OfflineLibrary.offline
    implicitHeight: visible ? 40 : 0
    height: implicitHeight
    color: Theme.scheme.secondaryContainer
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        Icon {
            text: "cloud_off"
            size: 20
            color: Theme.scheme.secondary
        }
        Label {
            id: label
            objectName: "offlineText"
            Layout.fillWidth: true
            text: "Offline \u2014 showing your library as last seen"
            color: Theme.scheme.onSurface
            font.pixelSize: Theme.bodyMedium.size
            elide: Text.ElideRight
        }
    }
}
