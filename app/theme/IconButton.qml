import QtQuick
import QtQuick.Controls

// A round, flat button showing one Material icon, without ink splash or tooltip.
AbstractButton {
    id: button

    property string iconName: ""
    property int iconSize: 24
    property color color: Theme.topBar.icon

    implicitWidth: 48
    implicitHeight: 48
    focusPolicy: Qt.TabFocus
    // Assistive tools (AT-SPI "Press") click it too; Qt Quick's buttons do not by themselves.
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: Icon {
        text: button.iconName
        size: button.iconSize
        color: button.enabled ? button.color : Qt.rgba(button.color.r, button.color.g, button.color.b, 0.38)
    }
    background: Rectangle {
        radius: width / 2
        color: Theme.scheme.onSurface
        opacity: button.pressed ? 0.12 : button.hovered ? 0.08 : 0
    }
}
