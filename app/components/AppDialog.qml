import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal dialog in the app's dark style, centred in the window. Put the buttons in `footer`.
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 48 : 400)
    modal: true
    focus: true
    padding: 24
    topPadding: 16
    Material.theme: Material.Dark
    Material.accent: "#00FFA2"

    // True while the request that the dialog's action started is under way; the action waits.
    property bool busy: false

    // Waits for `task` (an edit of the library: null when it went through, else the failure
    // text) with the action disabled; `succeeded()` runs only when it went through. A refused
    // request leaves the dialog open as it is, so the user can try again; the failure itself
    // is told at the bottom of the window.
    function runRequest(task, succeeded) {
        busy = true
        task.then(function(error) {
            if (!dialog) return
            dialog.busy = false
            if (!error) succeeded()
        })
    }

    Overlay.modal: Rectangle { color: "#99000000" }

    background: Rectangle {
        radius: 28
        color: "#1E1E1E"
    }

    header: Label {
        text: dialog.title
        visible: dialog.title !== ""
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        font.pixelSize: 24
        color: "#FFFFFF"
        elide: Text.ElideRight
    }
}
