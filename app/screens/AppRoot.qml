import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// The root of the screen tree: the theme, the terms gate around the navigation shell, and the
// router's pages over the shell (the pickers, the terms page). Back navigation (Escape, the
// mouse's back button) closes the top page unless the page refuses it.
Item {
    id: root

    focus: true
    Material.theme: Theme.darkness >= 0.5 ? Material.Dark : Material.Light
    Material.primary: Theme.scheme.primary
    Material.accent: Theme.scheme.primary
    Material.background: Theme.scheme.surface
    Material.foreground: Theme.scheme.onSurface

    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            // The expanded player is the top layer unless a page covers the shell.
            const player = shell.musicPlayer
            if (overShell.depth === 0 && player.expandValue > 0) player._onCloseTap()
            else Router.maybePop()
            event.accepted = true
        }
    }

    // The space bar plays and pauses wherever the focus is, except in a text field: a field
    // takes the key itself (it overrides window shortcuts for the characters it types).
    Shortcut {
        objectName: "playPauseShortcut"
        sequences: ["Space"]
        context: Qt.WindowShortcut
        enabled: !!MusicPlayerCubit.state.currentSong
        onActivated: MusicPlayerCubit.togglePlayPause()
    }

    // After every move between pages and tabs the keys go to the root again: a text field of
    // the page left behind (hidden now, but still holding the focus) would otherwise take them,
    // and the space bar would type into a search field nobody sees. Dialogs and sheets keep theirs.
    function _takeBackFocus() {
        const window = root.Window.window
        let item = window ? window.activeFocusItem : null
        while (item && item !== root.Overlay.overlay) item = item.parent
        if (!item) root.forceActiveFocus()
    }
    Connections {
        target: Router
        function onLocationChanged() { Qt.callLater(root._takeBackFocus) }
        function onStackChanged() { Qt.callLater(root._takeBackFocus) }
        function onCurrentIndexChanged() { Qt.callLater(root._takeBackFocus) }
    }

    // A sheet or dialog that closes leaves the keyboard focus on the window itself, where no
    // key reaches the handler above: take it back, so that Escape keeps closing pages.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const window = root.Window.window
            if (window && (window.activeFocusItem === null || window.activeFocusItem === window.contentItem))
                root.forceActiveFocus()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.scheme.surface
        visible: !shell.musicPlayer.expanded // covered whole by the expanded player
    }

    EulaCheckWrapper {
        id: gate
        anchors.fill: parent

        ScaffoldWithNavBar {
            id: shell
            anchors.fill: parent
        }
    }

    PageStack {
        id: overShell
        objectName: "rootPages"
        anchors.fill: parent
        stackIndex: -1
        visible: depth > 0 || busy
        pageComponents: ({ terms: gate.termsPage })
    }

    // The mouse's back button anywhere in the window; other buttons pass through.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: Router.maybePop()
    }
}
