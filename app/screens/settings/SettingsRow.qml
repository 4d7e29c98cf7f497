import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// One row of the settings list: a title with an optional badge after it, an optional line
// below it, and at its end a chevron or whatever is put into the row (a switch).
ItemDelegate {
    id: row

    property string title
    property string subtitle
    property string badgeText
    property color badgeTextColor: "#F44336"
    property color badgeBackgroundColor: "#7DF44336"
    property bool chevron: true
    property bool tappable: true
    default property alias trailing: trailingSlot.data

    Layout.fillWidth: true
    implicitHeight: Math.max(subtitle !== "" ? 72 : 56, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 24
    hoverEnabled: tappable
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    opacity: enabled ? 1 : 0.38
    Accessible.name: title
    Accessible.onPressAction: if (enabled && tappable) clicked()
    Accessible.description: subtitle

    background: Rectangle {
        radius: 8
        color: !row.tappable ? "transparent"
             : row.down ? "#1FFFFFFF"
             : row.hovered || row.visualFocus ? "#14FFFFFF" : "transparent"
    }

    contentItem: RowLayout {
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    text: row.title
                    font.pixelSize: 16
                    font.weight: 600
                    color: "#FFFFFF"
                }
                TagBadge {
                    visible: row.badgeText !== ""
                    text: row.badgeText
                    textColor: row.badgeTextColor
                    backgroundColor: row.badgeBackgroundColor
                }
                Item { Layout.fillWidth: true }
            }

            Label {
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                font.pixelSize: 14
                color: "#9E9E9E"
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                maximumLineCount: 2
            }
        }

        Item {
            id: trailingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            visible: children.length > 0
        }

        Label {
            visible: row.chevron
            text: "\ue5cc" // chevron_right
            font.family: "Material Icons"
            font.pixelSize: 24
            color: "#FFFFFF"
        }
    }
}
