import QtQuick
import Corvane

// A cover of the catalogue, asked of the server at the size shown (in device pixels, rounded up
// to a step of 100 so that neighbouring sizes share the copy on disk), read away from the UI
// thread; the default cover until it is there, and for good when it cannot be had.
Item {
    id: cover

    property string coverArt: ""
    property real radius: 4
    // The size asked of the server, in pixels.
    readonly property int requestSize: Math.min(1200, Math.max(100, Math.ceil(width * Screen.devicePixelRatio / 100) * 100))
    readonly property bool loaded: picture.status === Image.Ready

    Rectangle {
        anchors.fill: parent
        radius: cover.radius
        color: Theme.scheme.surfaceContainer
        clip: true
        Image {
            anchors.fill: parent
            visible: !cover.loaded
            source: "qrc:/assets/default-cover.png"
            sourceSize: Qt.size(256, 256)
            fillMode: Image.PreserveAspectCrop
        }
    }
    Image {
        id: picture
        objectName: "coverPicture"
        anchors.fill: parent
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(cover.requestSize, cover.requestSize)
        source: cover.coverArt !== "" && cover.width > 0
                ? "image://cover/" + cover.requestSize + "/" + encodeURIComponent(cover.coverArt) : ""
    }
}
