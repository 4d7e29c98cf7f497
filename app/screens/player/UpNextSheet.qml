import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The queue from the expanded player: every entry in playing order, the current one marked.
// A tap starts that entry.
BottomSheet {
    id: sheet

    // The player state holder (MusicPlayerCubit).
    property var playerCubit: MusicPlayerCubit

    contentItem: ColumnLayout {
        spacing: 0

        Label {
            objectName: "upNextTitle"
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.leftMargin: 24
            Layout.bottomMargin: 8
            text: "Up next"
            color: Theme.scheme.onSurface
            font.pixelSize: 22
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        ListView {
            id: list
            objectName: "upNextList"
            Layout.fillWidth: true
            // As tall as the queue, up to two thirds of the window.
            Layout.preferredHeight: Math.min(contentHeight + topMargin + bottomMargin,
                                             sheet.parent ? sheet.parent.height * 2 / 3 : 400)
            topMargin: 4
            bottomMargin: 16
            leftMargin: 8
            rightMargin: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.playerCubit.queue
            currentIndex: sheet.playerCubit.queueIndex
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: "Up next"
            Component.onCompleted: positionViewAtIndex(Math.max(0, currentIndex), ListView.Center)

            delegate: ListRow {
                id: row
                required property int index
                required property var modelData
                readonly property bool current: index === sheet.playerCubit.queueIndex

                objectName: "upNextRow" + index
                width: ListView.view.width - 16
                implicitHeight: 56
                leftPadding: 16
                rightPadding: 16
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.title + ", " + modelData.artist
                Accessible.description: current ? "Playing now" : ""
                Accessible.selected: current
                onClicked: {
                    if (!current) sheet.playerCubit.playFromQueueIndex(index)
                    sheet.close()
                }

                contentItem: RowLayout {
                    spacing: 16
                    Item {
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        Icon {
                            anchors.centerIn: parent
                            visible: row.current
                            text: "graphic_eq"
                            size: 22
                            color: Theme.scheme.primary
                        }
                        Label {
                            anchors.centerIn: parent
                            visible: !row.current
                            text: row.index + 1
                            color: Theme.scheme.onSurfaceVariant
                            font.pixelSize: Theme.bodySmall.size
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.title
                            color: row.current ? Theme.scheme.primary : Theme.scheme.onSurface
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.artist
                            color: Theme.bodySmall.color
                            font.pixelSize: Theme.bodySmall.size
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
