import QtQuick
import QtQuick.Controls
import Corvane

// A round icon button that is on or off: on, the icon takes the accent colour with a dot under
// it; off, it is white at half strength.
IconButton {
    id: toggle

    // `checked` (the button's own property, bound by the owner; a click does not flip it).
    property color accent: "white"

    implicitWidth: 48
    implicitHeight: 48
    color: checked ? accent : Qt.rgba(1, 1, 1, 0.55)
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        width: 4
        height: 4
        radius: 2
        color: toggle.accent
        visible: toggle.checked
    }
}
