import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A dialog's button: a text button, or with `filled` the accent-coloured main action.
Button {
    id: button

    property bool filled: false

    flat: !filled
    implicitHeight: 40
    leftPadding: 24
    rightPadding: 24
    font.pixelSize: 14
    font.weight: Font.Medium
    font.capitalization: Font.MixedCase
    // A click leaves the keys where they were (the dialog's field, or its Enter handling);
    // Tab still reaches the button, and Enter or Space then presses it.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    // Assistive tools (AT-SPI "Press") click it too; Qt Quick's buttons do not by themselves.
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: Label {
        text: button.text
        font: button.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.filled ? "#1D1D1D" : "#00FFA2"
        opacity: button.enabled ? 1 : 0.38
    }

    background: Rectangle {
        implicitWidth: 64
        radius: height / 2
        border.width: button.visualFocus ? 2 : 0
        border.color: "#00FFA2"
        color: button.filled ? (button.down ? "#00D486" : button.hovered ? "#33FFB5" : "#00FFA2")
                             : (button.down ? "#2600FFA2" : button.hovered ? "#1400FFA2" : "transparent")
    }
}
