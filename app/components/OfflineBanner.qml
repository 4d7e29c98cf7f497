import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The strip under a page's top bar while the library shown is the copy kept on disk because
// the server cannot be reached; it takes no room otherwise. "Try again" asks the server for
// the library at once (it is asked again by itself every half minute meanwhile).
Rectangle {
    id: banner
    objectName: "offlineBanner"

    property bool retrying: false
    // The page shows what it kept because the server cannot be reached (a Browse page), even
    // while the library itself has not noticed yet.
    property bool pageOffline: false

    visible: OfflineLibrary.offline || pageOffline
    implicitHeight: visible ? 48 : 0
    color: Theme.topBar.background
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    // "Try again" was pressed: a page with its own copy asks the server again too.
    signal retried()

    function retry() {
        retried()
        retrying = true
        PlaylistsCubit.refreshPlaylists().then(function() { banner.retrying = false })
    }

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: Theme.divider.thickness
        color: Theme.divider.color
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12
        Icon {
            text: "cloud_off"
            size: 20
            color: Theme.bodySmall.color
        }
        Label {
            id: label
            objectName: "offlineText"
            Layout.fillWidth: true
            text: "Offline \u2014 showing your library as last seen"
            color: Theme.bodyMedium.color
            font.pixelSize: Theme.bodySmall.size
            elide: Text.ElideRight
        }
        DialogButton {
            objectName: "offlineRetryButton"
            implicitHeight: 36
            leftPadding: 16
            rightPadding: 16
            text: "Try again"
            enabled: !banner.retrying
            Accessible.name: text
            onClicked: banner.retry()
        }
    }
}
