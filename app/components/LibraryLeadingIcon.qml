import QtQuick
import Corvane

// The square 48 x 48 picture at the start of a library row or a song row. Without an album id
// it is the default folder or cover picture with square corners; with one it is the album's
// cover with corners rounded by 8, showing the default cover until the cover is on disk (and
// for good when it cannot be had).
Item {
    id: icon

    property string albumId: ""
    property bool isFolder: false
    // The album cover's file URL once it is on disk, empty until then.
    property url coverSource: artwork.item && artwork.item.kind === "ArtworkVisible" ? artwork.item.state.source : ""

    readonly property url defaultSource: isFolder ? "qrc:/assets/default-folder.png"
                                                  : "qrc:/assets/default-cover.png"
    readonly property bool rounded: albumId !== ""
    readonly property alias source: picture.source

    implicitWidth: 48
    implicitHeight: 48

    RoundedImage {
        id: picture
        objectName: "leadingImage"
        anchors.fill: parent
        radius: icon.rounded ? 8 : 0
        property bool coverFailed: false
        source: icon.coverSource.toString() !== "" && !coverFailed ? icon.coverSource : icon.defaultSource
        onStatusChanged: if (status === RoundedImage.Error && source === icon.coverSource) coverFailed = true
    }
    onCoverSourceChanged: picture.coverFailed = false

    // Each cover has its own artwork holder, asked once for the album's small cover.
    Loader {
        id: artwork
        active: icon.albumId !== ""
        sourceComponent: ArtworkCubit {
            Component.onCompleted: loadImage(icon.albumId)
        }
    }
}
