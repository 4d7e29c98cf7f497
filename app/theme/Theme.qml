pragma Singleton
import QtQuick
import Corvane

// The look of every screen: one colour scheme, the text styles and the styles of the top bar,
// input fields, dividers and list rows. Screens read colours and sizes from here instead of
// naming them.
//
// There are a light and a dark theme built from the same dark palette; they differ only in
// their brightness, which follows the system's light or dark setting. Only the roles the
// palette leaves to the toolkit (the `derived` ones below, and the Material style's own colours)
// change with it, and a change fades over 200 ms.
QtObject {
    id: theme

    // ---- Brightness ----
    // True while the dark theme is in use (the system prefers dark).
    readonly property bool dark: SystemColorScheme.dark
    // 0 = light, 1 = dark; runs between the two over `transitionDuration`.
    property real darkness: dark ? 1 : 0
    Behavior on darkness {
        enabled: SystemColorScheme.settled
        NumberAnimation {
            id: darknessFade
            duration: theme.transitionDuration
            easing.type: Easing.Bezier
            easing.bezierCurve: theme.transitionCurve
        }
    }
    // True while `darkness` runs from one end to the other.
    readonly property alias fading: darknessFade.running
    readonly property int transitionDuration: 200
    // The standard ease-in-out circular curve (cubic Bézier 0.785, 0.135, 0.15, 0.86).
    readonly property var transitionCurve: [0.785, 0.135, 0.15, 0.86, 1, 1]

    // ---- Colour scheme ----
    // Read as Theme.scheme.primary, Theme.scheme.onPrimary, ... (the roles are a plain object
    // because QML cannot declare a property `onX` next to a property `x`).
    readonly property var scheme: createColorScheme(darkness)

    // The colour scheme for a brightness between light (0) and dark (1). The palette is the
    // same for both; only the roles it leaves to the toolkit follow the brightness.
    function createColorScheme(brightness) {
        return {
            dark: brightness >= 0.5,
            primary: Qt.color("#FF00FFA2"),
            onPrimary: Qt.color("#FF1D1D1D"),
            secondary: Qt.color("#FF808080"),
            onSecondary: Qt.color("#FFFFFFFF"),
            secondaryContainer: Qt.color("#FF1E1E1E"),
            error: Qt.color("#FFF44336"),
            onError: Qt.color("#FFFFFFFF"),
            errorContainer: Qt.color("#7DF44336"), // the error colour at about half opacity
            onErrorContainer: Qt.color("#FFF44336"),
            surface: Qt.color("#FF121212"),
            onSurface: Qt.color("#FFFFFFFF"),
            surfaceContainer: Qt.color("#FF0A0A0A"),
            onSurfaceVariant: Qt.color("#FFFFFFFF"),
            // The toolkit's defaults for the brightness.
            outline: mix("#FF79747E", "#FF938F99", brightness),
            outlineVariant: mix("#FFCAC4D0", "#FF49454F", brightness),
            surfaceVariant: mix("#FFE7E0EC", "#FF49454F", brightness),
            inverseSurface: mix("#FF313033", "#FFE6E1E5", brightness),
            onInverseSurface: mix("#FFF4EFF4", "#FF313033", brightness),
            tertiary: mix("#FF7D5260", "#FFEFB8C8", brightness),
            onTertiary: mix("#FFFFFFFF", "#FF492532", brightness),
            shadow: Qt.color("#FF000000"),
            scrim: Qt.color("#FF000000")
        }
    }

    // No ink splash on pressed controls.
    readonly property color splash: "#00000000"
    // The tab bar's selection indicator: the secondary colour at alpha 55 of 255.
    readonly property color navigationIndicator: Qt.rgba(scheme.secondary.r, scheme.secondary.g, scheme.secondary.b, 55 / 255)

    // ---- Text ----
    readonly property string fontFamily: "Roboto"
    readonly property string iconFontFamily: "Material Icons"
    // The two styles the program sets; the rest are the toolkit's defaults.
    readonly property QtObject bodyMedium: QtObject {
        readonly property color color: "#FFE0E0E0"
        readonly property int size: 16
    }
    readonly property QtObject bodySmall: QtObject {
        readonly property color color: "#FF9E9E9E"
        readonly property int size: 14
    }
    // Toolkit defaults used by the screens.
    readonly property int bodyLargeSize: 16
    readonly property int titleLargeSize: 22
    readonly property int titleMediumSize: 16
    readonly property int headlineSmallSize: 24
    readonly property int labelMediumSize: 12

    // ---- Components ----
    readonly property QtObject topBar: QtObject {
        readonly property color background: theme.scheme.secondaryContainer
        readonly property color surfaceTint: theme.scheme.secondary
        readonly property color icon: "#FFFFFFFF"
        readonly property int height: 56
    }
    readonly property QtObject input: QtObject {
        readonly property color fill: "#FF212121"
        readonly property int radius: 8
        readonly property color hint: "#FF9E9E9E"
        readonly property color label: "#FF9E9E9E"
    }
    readonly property QtObject divider: QtObject {
        readonly property color color: "#FF424242"
        readonly property real thickness: 1
        readonly property int space: 32
    }
    readonly property QtObject listRow: QtObject {
        readonly property int radius: 8
    }

    // The colour `t` of the way from `from` to `to`.
    function mix(from, to, t) {
        const a = Qt.color(from), b = Qt.color(to)
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }
}
