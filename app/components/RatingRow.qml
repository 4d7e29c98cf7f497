import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// A sheet's rating: five stars (a press sets 1 to 5) and "No rating" (clears it). Shown at once;
// a rating the server refuses is taken back and told at the bottom of the window.
Item {
    id: row

    property int kind: ItemKind.Song
    property string itemId: ""
    property int given: 0
    readonly property int rating: CatalogueActions.revision >= 0 ? CatalogueActions.ratingOf(kind, itemId, given) : 0

    objectName: "ratingRow"
    Layout.fillWidth: true
    implicitHeight: 48

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 4
        Icon {
            text: "star_rate"
            size: 24
            color: Theme.scheme.onSurfaceVariant
            Layout.rightMargin: 12
        }
        Repeater {
            model: 5
            delegate: IconButton {
                required property int index
                objectName: "star" + (index + 1)
                implicitWidth: 36
                implicitHeight: 36
                iconName: index < row.rating ? "star" : "star_border"
                iconSize: 24
                color: index < row.rating ? Theme.scheme.primary : Theme.scheme.onSurfaceVariant
                Accessible.role: Accessible.Button
                Accessible.name: (index + 1) + (index === 0 ? " star" : " stars")
                onClicked: CatalogueActions.setRating(row.kind, row.itemId, index + 1)
            }
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "noRatingButton"
            flat: true
            text: "No rating"
            enabled: row.rating > 0
            onClicked: CatalogueActions.setRating(row.kind, row.itemId, 0)
        }
    }
}
