import QtQuick
import QtQuick.Controls
import Corvane

// The lyrics of the song playing. Synced lyrics follow the song: the line sung now sits in the
// middle, in the accent colour, and a click on a line moves the song there. Scrolling by hand
// stops the following for a few seconds. Plain lyrics are text to scroll through.
Item {
    id: view

    property var lyricsCubit: LyricsCubit
    property color accent: "white"
    // How long the view stays where the listener scrolled it before following again.
    property int followPause: 4000

    readonly property bool synced: lyricsCubit.status === LyricsStatus.Synced
    readonly property bool following: !pause.running

    function _follow(animated) {
        if (!synced || pause.running) return
        scroll.stop()
        if (lyricsCubit.currentLine < 0) {
            list.positionViewAtBeginning()
            return
        }
        const from = list.contentY
        list.positionViewAtIndex(lyricsCubit.currentLine, ListView.Center)
        if (!animated) return
        scroll.to = list.contentY
        list.contentY = from
        scroll.restart()
    }

    Connections {
        target: view.lyricsCubit
        function onCurrentLineChanged() { view._follow(true) }
        function onStateChanged() { pause.stop(); Qt.callLater(view._follow, false) }
    }
    onHeightChanged: Qt.callLater(view._follow, false)

    Timer {
        id: pause
        interval: view.followPause
        onTriggered: view._follow(true)
    }

    ListView {
        id: list
        objectName: "lyricsList"
        anchors.fill: parent
        visible: view.lyricsCubit.status === LyricsStatus.Synced || view.lyricsCubit.status === LyricsStatus.Plain
        model: view.lyricsCubit.lines
        clip: true
        // Room above the first line and below the last, so that each can sit in the middle.
        topMargin: view.synced ? height / 2 : 16
        bottomMargin: view.synced ? height / 2 : 16
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: "Song lyrics"
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        onMovementStarted: { scroll.stop(); pause.restart() }
        onMovementEnded: pause.restart()

        NumberAnimation {
            id: scroll
            target: list
            property: "contentY"
            duration: 400
            easing.type: Easing.OutCubic
        }

        delegate: Item {
            id: row
            required property int index
            required property string modelData
            readonly property bool current: view.synced && index === view.lyricsCubit.currentLine
            objectName: "lyricsLine" + index
            width: ListView.view.width
            height: text.implicitHeight + (view.synced ? 16 : 4)

            Label {
                id: text
                anchors.verticalCenter: parent.verticalCenter
                x: 24
                width: parent.width - 48
                text: row.modelData !== "" ? row.modelData : (view.synced ? "\u266A" : " ")
                wrapMode: Text.WordWrap
                horizontalAlignment: view.synced ? Text.AlignHCenter : Text.AlignLeft
                font.pixelSize: view.synced ? 22 : 18
                font.bold: view.synced
                color: row.current ? view.accent : Qt.rgba(1, 1, 1, view.synced ? 0.4 : 0.85)
                // The line sung now stands out a little larger (without moving the others).
                scale: row.current ? 1.12 : 1
                Behavior on color { ColorAnimation { duration: 200 } }
                Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            }

            MouseArea {
                anchors.fill: parent
                enabled: view.synced
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: {
                    pause.stop()
                    view.lyricsCubit.seekToLine(row.index)
                }
            }
            Accessible.role: view.synced ? Accessible.Button : Accessible.StaticText
            Accessible.name: row.modelData
            Accessible.onPressAction: if (view.synced) { pause.stop(); view.lyricsCubit.seekToLine(row.index) }
        }
    }

    Label {
        objectName: "noLyrics"
        anchors.centerIn: parent
        visible: view.lyricsCubit.status === LyricsStatus.Missing
        text: "No lyrics for this song"
        color: Qt.rgba(1, 1, 1, 0.7)
        font.pixelSize: 18
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: view.lyricsCubit.status === LyricsStatus.Loading
        visible: running
    }
}
