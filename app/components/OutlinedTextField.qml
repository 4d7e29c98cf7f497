import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A filled text field with an outline and a label that floats onto the outline once the
// field has focus or text. `hint` shows inside an empty field whose label has floated.
TextField {
    id: field

    property string label
    property string hint
    // The colour behind the field, for the floating label's gap in the outline.
    property color surroundColor: "#1E1E1E"

    readonly property bool floating: activeFocus || text.length > 0

    implicitHeight: 56
    leftPadding: 16
    rightPadding: 16
    topPadding: 16
    bottomPadding: 16
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: 16
    color: "#E0E0E0"
    selectionColor: "#00FFA2"
    selectedTextColor: "#1D1D1D"
    placeholderText: floating ? hint : ""
    placeholderTextColor: "#9E9E9E"
    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
    Accessible.name: label !== "" ? label : hint

    background: Rectangle {
        radius: 4
        color: "#212121"
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? "#00FFA2" : "#9E9E9E"

        Rectangle {
            // Half the surrounding colour, half the fill: the label cuts the outline.
            visible: field.floating && field.label !== ""
            x: 12
            y: -height / 2
            width: floatingLabel.implicitWidth + 8
            height: floatingLabel.implicitHeight
            gradient: Gradient {
                GradientStop { position: 0.0; color: field.surroundColor }
                GradientStop { position: 0.499; color: field.surroundColor }
                GradientStop { position: 0.5; color: "#212121" }
                GradientStop { position: 1.0; color: "#212121" }
            }
            Label {
                id: floatingLabel
                anchors.centerIn: parent
                text: field.label
                font.pixelSize: 12
                color: field.activeFocus ? "#00FFA2" : "#9E9E9E"
            }
        }

        Label {
            visible: !field.floating
            anchors.left: parent.left
            anchors.leftMargin: field.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            text: field.label
            font.pixelSize: 16
            color: "#9E9E9E"
        }
    }
}
