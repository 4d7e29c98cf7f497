import QtQuick
import QtQuick.Controls
import Corvane

// Shown in place of the results when a search finds nothing: points to music requests.
Rectangle {
    id: panel

    implicitWidth: content.implicitWidth + 40
    implicitHeight: content.implicitHeight + 40
    radius: 8
    color: Theme.scheme.onPrimary

    Column {
        id: content
        x: 20
        y: 20
        spacing: 0
        Label {
            text: "No results found :("
            font.pixelSize: Theme.bodyLargeSize
            color: Theme.scheme.onSurface
        }
        Label {
            text: "Did you know you can request songs to be added to the server?"
            font.pixelSize: Theme.bodySmall.size
            color: Theme.bodySmall.color
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 16 }
        RaisedButton {
            objectName: "requestSongButton"
            text: "Request a song"
            Accessible.name: text
            onClicked: Router.go("/requests")
        }
    }
}
