import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The top bar of a page: the top-bar background, white icons, no shadow.
//
//   TopBar {
//       leading: "back"           // "", "back" (arrow) or "close" (a cross); pops the page
//       title: "Library"          // or put your own items in `content`
//       Icon { text: "add" }      // children go after the title, at the trailing end
//   }
Rectangle {
    id: bar

    property string leading: ""
    property string title: ""
    // Pressing the leading control; by default it closes the page.
    signal leadingClicked()
    default property alias content: row.data
    // The title's text item, to style it further.
    readonly property alias titleItem: titleLabel

    implicitHeight: Theme.topBar.height
    color: Theme.topBar.background

    onLeadingClicked: Router.pop()

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: bar.leading !== "" ? 4 : 16
        anchors.rightMargin: 8
        spacing: 10

        IconButton {
            visible: bar.leading !== ""
            iconName: bar.leading === "close" ? "close" : "arrow_back"
            objectName: bar.leading === "close" ? "closeButton" : "backButton"
            Accessible.role: Accessible.Button
            Accessible.name: bar.leading === "close" ? "Close" : "Back"
            onClicked: bar.leadingClicked()
        }
        Label {
            id: titleLabel
            visible: text !== ""
            text: bar.title
            color: Theme.scheme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
}
