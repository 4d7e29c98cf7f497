import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The navigation shell: the tabs' page stacks (all alive, only the current one shown), the tab
// bar below them, and over both the slot of the floating player. The Browse tab shows only
// for a server with a catalogue, between Library and Search.
Item {
    id: shell

    // The tab entries, by the router's stack index.
    readonly property var tabs: [
        { icon: "library_music", label: "Library", location: "/library" },
        { icon: "search", label: "Search", location: "/search" },
        { icon: "mail", label: "Request", location: "/requests" },
        { icon: "settings", label: "Settings", location: "/settings" },
        { icon: "album", label: "Browse", location: "/browse" }
    ]
    // The stack indexes of the tabs shown, in the tab bar's order; a new list (new tab buttons)
    // only when the server's kind changes whether there is a catalogue.
    readonly property bool hasCatalogue: ServerStatusCubit.supportsCatalogue
    readonly property var tabOrder: hasCatalogue ? [0, 4, 1, 2, 3] : [0, 1, 2, 3]
    // A server without a catalogue: a Browse tab left current goes back to the library.
    onTabOrderChanged: if (tabOrder.indexOf(Router.currentIndex) < 0) Router.selectTab(0)
    // The floating player goes here (it fills the shell and sits above everything in it).
    readonly property alias playerSlot: slot
    readonly property alias musicPlayer: musicPlayer
    // Height of the tab bar, so the player can sit right above it.
    readonly property alias navigationBarHeight: navigationBar.height

    // The tab bar: shows the tab as it was left; the current tab again goes back to its first page.
    function _onTap(index) {
        Router.selectTab(index)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        // Not drawn while the expanded player covers the whole window (it keeps its focus and
        // its place in the accessibility tree).
        opacity: musicPlayer.expanded ? 0 : 1

        StackLayout {
            id: pageArea
            objectName: "pageArea"
            currentIndex: Router.currentIndex
            Layout.fillWidth: true
            Layout.fillHeight: true

            Repeater {
                model: shell.tabs.length
                delegate: PageStack {
                    required property int index
                    readonly property bool current: Router.currentIndex === index
                    objectName: "tabPages" + index
                    stackIndex: index
                    active: false
                    onCurrentChanged: if (current) active = true
                    Component.onCompleted: if (current) active = true
                }
            }
        }

        Rectangle {
            id: navigationBar
            objectName: "navigationBar"
            color: Theme.scheme.surfaceContainer
            Layout.fillWidth: true
            Layout.preferredHeight: 80

            RowLayout {
                anchors.fill: parent
                spacing: 8

                Repeater {
                    model: shell.tabOrder
                    delegate: AbstractButton {
                        id: entry
                        required property int modelData
                        readonly property int stack: modelData // the stack it shows
                        readonly property var tab: shell.tabs[modelData]
                        readonly property bool selected: Router.currentIndex === stack

                        objectName: "tab" + stack
                        text: tab.label
                        focusPolicy: Qt.TabFocus
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        onClicked: shell._onTap(stack)
                        Accessible.onPressAction: clicked()

                        contentItem: Item {
                            Rectangle {
                                id: indicator
                                objectName: "indicator"
                                anchors.horizontalCenter: parent.horizontalCenter
                                y: 12
                                width: entry.selected ? 64 : 32
                                height: 32
                                radius: 16
                                color: Theme.navigationIndicator
                                opacity: entry.selected ? 1 : 0
                                Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                                Behavior on opacity { NumberAnimation { duration: 200 } }
                            }
                            Icon {
                                anchors.centerIn: indicator
                                text: entry.tab.icon
                                size: 24
                                color: entry.selected ? Theme.scheme.onSurface : Theme.scheme.onSurfaceVariant
                            }
                            Label {
                                anchors.horizontalCenter: parent.horizontalCenter
                                anchors.top: indicator.bottom
                                anchors.topMargin: 4
                                text: entry.text
                                color: entry.selected ? Theme.scheme.onSurface : Theme.scheme.onSurfaceVariant
                                font.pixelSize: Theme.labelMediumSize
                                font.weight: entry.selected ? Font.Bold : Font.Medium
                            }
                        }
                        background: Item {}
                    }
                }
            }
        }
    }

    Item {
        id: slot
        objectName: "playerSlot"
        anchors.fill: parent
        z: 1

        // The floating player follows the player and position state holders.
        MusicPlayer {
            id: musicPlayer
            anchors.fill: parent

            readonly property var playerState: MusicPlayerCubit.state
            readonly property var artwork: playerState.artwork || ({})
            songKey: playerState.currentSong ? String(playerState.currentSong.id) : ""
            song: playerState.currentSong || null
            isPlaying: playerState.isPlaying === true
            hqCoverFile: artwork.hqFile ? artwork.hqFile : ""
            dominantColor: artwork.dominantColor || "#424242"
            lightMutedColor: artwork.lightMutedColor || "#E0E0E0"
            contrastColor: artwork.contrastColor || "white"
            durationMs: playerState.duration || 0
            positionMs: PositionCubit.position
            onTogglePlayPause: MusicPlayerCubit.togglePlayPause()
            onSeek: ms => MusicPlayerCubit.seek(ms)
        }
    }

    // Failures that no page waits for: a library edit that did not go through (also from a
    // picker or a sheet that is gone), a song that could not be started, and a queued song the
    // player passed over. Above the tab bar.
    Snackbar {
        id: failureMessage
        objectName: "failureMessage"
        parent: pageArea
    }
    Connections {
        target: PlaylistsCubit
        function onEditFailed(message) { failureMessage.show(message) }
    }
    // A star or a rating the server refused (already taken back), a random mix it did not give.
    Connections {
        target: CatalogueActions
        function onFailed(message) { failureMessage.show(message, 4000) }
    }
    // The player's keys.
    PlayerShortcuts { objectName: "playerShortcuts" }
    Connections {
        target: MusicPlayerCubit
        function onPlayFailed(message) { failureMessage.show(message) }
        function onSkipped(message) { failureMessage.show(message, 4000) }
    }

    Component.onCompleted: ShellController.initDiscord()
    Component.onDestruction: ShellController.releaseDiscord()
}
