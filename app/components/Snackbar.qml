import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// A transient message at the bottom of the window that goes away by itself. Declare one in a
// page and call show(text, durationMs); a new message replaces the one shown.
Popup {
    id: snackbar

    property int defaultDurationMs: 4000
    // Distance from the bottom of the page. While a song is current the floating mini player
    // covers the page's last 91 px; the message then sits above it instead of over it.
    property int distanceFromBottom: MusicPlayerCubit.state.currentSong ? 99 : 24
    readonly property alias text: message.text

    function show(text, durationMs) {
        message.text = text
        hideTimer.interval = durationMs > 0 ? durationMs : defaultDurationMs
        open()
        hideTimer.restart()
    }

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - distanceFromBottom : 0
    width: parent ? Math.min(Math.max(message.implicitWidth + leftPadding + rightPadding, 288), parent.width - 48) : 288
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    leftPadding: 16
    rightPadding: 16
    topPadding: 14
    bottomPadding: 14

    background: Rectangle {
        radius: 4
        color: "#E6E1E5"
    }

    contentItem: Label {
        id: message
        color: "#313033"
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150; easing.type: Easing.InCubic }
    }

    Timer {
        id: hideTimer
        onTriggered: snackbar.close()
    }
}
