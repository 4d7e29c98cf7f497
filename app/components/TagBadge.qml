import QtQuick
import QtQuick.Controls

// A small rounded label for a status next to a row's title ("Disconnected", "Not set", ...).
// Without colours of its own it takes the error colours.
Rectangle {
    id: badge

    property string text
    property color textColor: "#F44336"        // on error container
    property color backgroundColor: "#7DF44336" // error container: the error colour at half opacity

    radius: 6
    color: backgroundColor
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 8

    Label {
        id: label
        anchors.centerIn: parent
        text: badge.text
        color: badge.textColor
        font.pixelSize: 14
    }
}
