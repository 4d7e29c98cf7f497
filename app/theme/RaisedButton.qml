import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// A raised (elevated) button in the program's style: a stadium with a soft shadow, no ink
// splash. `fill` is its background, `textColor` its label's colour.
Button {
    id: button

    property color fill: Theme.scheme.secondaryContainer
    property color textColor: Theme.scheme.primary

    font.pixelSize: 14
    font.weight: Font.Medium
    padding: 16
    leftPadding: 24
    rightPadding: 24
    // Assistive tools (AT-SPI "Press") click it too; Qt Quick's buttons do not by themselves.
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: Label {
        text: button.text
        font: button.font
        color: button.enabled ? button.textColor : Theme.scheme.secondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: height / 2
        color: button.fill
        ElevationShadow {
            anchors.fill: parent
            z: -1
            radius: parent.radius
            elevation: !button.enabled ? 0 : button.pressed ? 3 : button.hovered ? 2 : 1
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.textColor
            opacity: button.pressed ? 0.12 : button.hovered || button.visualFocus ? 0.08 : 0
        }
    }
}
