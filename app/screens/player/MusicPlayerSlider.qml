import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The position slider: whole seconds from 0 to the duration, a full-width track of height 7 in
// the given colour, no thumb. Dragging only moves the slider; releasing seeks.
ColumnLayout {
    id: root

    property color color: "white"
    property real durationMs: 0
    property real positionMs: 0
    signal seekRequested(real ms)

    // The drag value in seconds, -1 while no drag is in progress.
    property real _dragValue: -1
    // The released value, shown until the next position arrives.
    property real _heldValue: -1

    readonly property real _positionSeconds: Math.floor(positionMs / 1000)
    on_PositionSecondsChanged: _heldValue = -1

    spacing: 4

    Slider {
        id: slider
        objectName: "positionSlider"
        Layout.fillWidth: true
        Layout.preferredHeight: 24
        padding: 0
        from: 0
        to: Math.max(0, Math.floor(root.durationMs / 1000))
        value: root._dragValue >= 0 ? root._dragValue
             : root._heldValue >= 0 ? root._heldValue : root._positionSeconds
        focusPolicy: Qt.TabFocus
        Accessible.name: "Position"

        onMoved: root._dragValue = value
        onPressedChanged: {
            if (!pressed && root._dragValue >= 0) {
                const seconds = Math.floor(root._dragValue)
                root._heldValue = seconds
                root._dragValue = -1
                root.seekRequested(seconds * 1000)
            }
        }

        background: Item {
            x: 0
            width: slider.width
            height: slider.height
            Rectangle {
                objectName: "sliderTrack"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 7
                radius: 3.5
                color: Qt.rgba(root.color.r, root.color.g, root.color.b, 77 / 255)
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: parent.radius
                    color: root.color
                }
            }
        }
        handle: Item { width: 0; height: 0 }
    }

    RowLayout {
        Layout.fillWidth: true
        Label {
            objectName: "positionText"
            text: PlayerMath.formatDuration(slider.value * 1000)
            color: Theme.bodySmall.color
            font.pixelSize: Theme.bodySmall.size
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "durationText"
            text: PlayerMath.formatDuration(root.durationMs)
            color: Theme.bodySmall.color
            font.pixelSize: Theme.bodySmall.size
        }
    }
}
