import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// The expanded player's transport: shuffle, previous, play/pause, next and repeat in one row,
// and the volume under it. It follows the player state holder it is given and sends it the
// listener's actions.
ColumnLayout {
    id: controls

    // The player state holder (MusicPlayerCubit).
    property var playerCubit: MusicPlayerCubit
    // The colour of the toggles that are on and of the volume's filled part.
    property color accent: "white"

    readonly property bool _playing: playerCubit ? playerCubit.isPlaying : false

    spacing: 4

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 12

        ToggleIconButton {
            objectName: "shuffleButton"
            iconName: "shuffle"
            checked: controls.playerCubit.shuffle
            accent: controls.accent
            Accessible.name: checked ? "Shuffle on" : "Shuffle off"
            onClicked: controls.playerCubit.setShuffle(!controls.playerCubit.shuffle)
        }
        IconButton {
            objectName: "previousButton"
            iconName: "skip_previous"
            iconSize: 36
            implicitWidth: 56
            implicitHeight: 56
            color: "white"
            enabled: controls.playerCubit.canGoPrevious
            Accessible.role: Accessible.Button
            Accessible.name: "Previous"
            onClicked: controls.playerCubit.previous()
        }
        // The main button: a white disc with the play or pause sign in it.
        AbstractButton {
            id: playPause
            objectName: "playPauseButton"
            implicitWidth: 72
            implicitHeight: 72
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: controls._playing ? "Pause" : "Play"
            Accessible.onPressAction: clicked()
            onClicked: controls.playerCubit.togglePlayPause()
            contentItem: Icon {
                text: controls._playing ? "pause" : "play_arrow"
                size: 40
                color: "#000000"
            }
            background: Rectangle {
                radius: width / 2
                color: "white"
                opacity: playPause.pressed ? 0.8 : playPause.hovered ? 0.92 : 1
            }
        }
        IconButton {
            objectName: "nextButton"
            iconName: "skip_next"
            iconSize: 36
            implicitWidth: 56
            implicitHeight: 56
            color: "white"
            enabled: controls.playerCubit.canGoNext
            Accessible.role: Accessible.Button
            Accessible.name: "Next"
            onClicked: controls.playerCubit.next()
        }
        ToggleIconButton {
            objectName: "repeatButton"
            readonly property int mode: controls.playerCubit.repeatMode
            iconName: mode === RepeatMode.One ? "repeat_one" : "repeat"
            checked: mode !== RepeatMode.Off
            accent: controls.accent
            Accessible.name: mode === RepeatMode.One ? "Repeat one" : mode === RepeatMode.All ? "Repeat all" : "Repeat off"
            onClicked: controls.playerCubit.cycleRepeatMode()
        }
    }

    // The volume: an icon that mutes and unmutes, and a 0-100 % slider.
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 320
        spacing: 4

        property int _beforeMute: 100
        IconButton {
            objectName: "muteButton"
            readonly property int volume: controls.playerCubit.volume
            iconName: volume === 0 ? "volume_off" : volume < 50 ? "volume_down" : "volume_up"
            iconSize: 22
            implicitWidth: 40
            implicitHeight: 40
            color: Qt.rgba(1, 1, 1, 0.7)
            Accessible.role: Accessible.Button
            Accessible.name: volume === 0 ? "Unmute" : "Mute"
            onClicked: {
                if (volume > 0) {
                    parent._beforeMute = volume
                    controls.playerCubit.setVolume(0)
                } else {
                    controls.playerCubit.setVolume(parent._beforeMute > 0 ? parent._beforeMute : 100)
                }
            }
        }
        Slider {
            id: volumeSlider
            objectName: "volumeSlider"
            Layout.fillWidth: true
            from: 0
            to: 100
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: controls.playerCubit.volume
            focusPolicy: Qt.TabFocus
            Material.accent: controls.accent
            Accessible.name: "Volume"
            // Every move applies at once; the holder keeps the value, so the binding stays.
            onMoved: controls.playerCubit.setVolume(Math.round(value))
        }
        Label {
            objectName: "volumeText"
            Layout.preferredWidth: 40
            text: controls.playerCubit.volume + " %"
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: Theme.bodySmall.size
            horizontalAlignment: Text.AlignRight
        }
    }
}
