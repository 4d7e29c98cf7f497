import QtQuick
import QtQuick.Controls

// A Material icon, named by its ligature: Icon { text: "library_music"; size: 24 }.
Label {
    property int size: 24

    font.family: Theme.iconFontFamily
    font.pixelSize: size
    font.weight: Font.Normal
    color: Theme.scheme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    textFormat: Text.PlainText
    // A ligature name ("chevron_right") means nothing read aloud; the control around it has the name.
    Accessible.ignored: true
}
