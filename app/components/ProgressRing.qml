import QtQuick
import QtQuick.Shapes
import Corvane

// A circular progress indicator, 24 x 24 with a stroke of 2 by default: an arc from the top,
// clockwise, as long as `value` (0 to 1) over a faint full circle; a turning quarter arc while
// `indeterminate` (the amount to come is not known).
Item {
    id: ring

    property real value: 0
    property bool indeterminate: false
    property real strokeWidth: 2
    property color color: Theme.scheme.secondary
    property color trackColor: Qt.rgba(color.r, color.g, color.b, 0.25)

    implicitWidth: 24
    implicitHeight: 24
    Accessible.role: Accessible.ProgressBar
    Accessible.name: indeterminate ? "Downloading" : "Downloading, " + Math.round(value * 100) + " percent"

    readonly property real clampedValue: Math.max(0, Math.min(1, value))
    readonly property real radius: (Math.min(width, height) - strokeWidth) / 2

    Shape {
        id: shape
        anchors.fill: parent
        // Smooth edges at this small size.
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: ring.trackColor
            strokeWidth: ring.strokeWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            objectName: "arc"
            strokeColor: ring.color
            strokeWidth: ring.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: -90
                sweepAngle: ring.indeterminate ? 90 : 360 * ring.clampedValue
            }
        }
        RotationAnimator on rotation {
            running: ring.indeterminate && ring.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
        // Back upright when the amount becomes known.
        Binding on rotation { when: !ring.indeterminate; value: 0 }
    }
}
