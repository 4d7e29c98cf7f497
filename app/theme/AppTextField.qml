import QtQuick
import QtQuick.Controls

// A filled input field: fill 0xFF212121, corners of radius 8, no outline, hint and label in
// grey. A `label` sits inside the field while it is empty and unfocused and floats above the
// text otherwise; the `hint` shows in an empty field once no label is in its way.
TextField {
    id: field

    property string label: ""
    property string hint: ""
    readonly property bool floating: activeFocus || text.length > 0 || preeditText.length > 0

    leftPadding: 16
    rightPadding: 16
    topPadding: label !== "" ? 26 : 16
    bottomPadding: label !== "" ? 8 : 16
    color: Theme.scheme.onSurface
    placeholderTextColor: Theme.input.hint
    placeholderText: label === "" || floating ? hint : ""
    selectByMouse: true
    font.pixelSize: Theme.bodyLargeSize

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 56
        radius: Theme.input.radius
        color: Theme.input.fill
        border.width: 0

        Label {
            visible: field.label !== ""
            text: field.label
            color: field.activeFocus ? Theme.scheme.primary : Theme.input.label
            x: field.leftPadding
            y: field.floating ? 8 : (parent.height - height) / 2
            font.pixelSize: field.floating ? 12 : Theme.bodyLargeSize
            Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            Behavior on font.pixelSize { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
    }
}
