import QtQuick
import Corvane

// The player's keys while the window has focus: Ctrl+Right and Ctrl+Left go to the next and
// previous song, and the keyboard's media keys do what they say (the space bar is the root's).
// They act only while there is a current song.
Item {
    id: keys

    // The player state holder (MusicPlayerCubit).
    property var playerCubit: MusicPlayerCubit
    readonly property bool _active: playerCubit.queueIndex >= 0

    Shortcut {
        sequences: ["Toggle Media Play/Pause"]
        enabled: keys._active
        context: Qt.WindowShortcut
        onActivated: keys.playerCubit.togglePlayPause()
    }
    Shortcut {
        sequences: ["Media Play"]
        enabled: keys._active && !keys.playerCubit.isPlaying
        context: Qt.WindowShortcut
        onActivated: keys.playerCubit.togglePlayPause()
    }
    Shortcut {
        sequences: ["Media Pause", "Media Stop"]
        enabled: keys._active && keys.playerCubit.isPlaying
        context: Qt.WindowShortcut
        onActivated: keys.playerCubit.togglePlayPause()
    }
    Shortcut {
        sequences: ["Ctrl+Right", "Media Next"]
        enabled: keys._active
        context: Qt.WindowShortcut
        onActivated: keys.playerCubit.next()
    }
    Shortcut {
        sequences: ["Ctrl+Left", "Media Previous"]
        enabled: keys._active
        context: Qt.WindowShortcut
        onActivated: keys.playerCubit.previous()
    }
}
