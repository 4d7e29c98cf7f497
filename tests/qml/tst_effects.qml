import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtTest
import Corvane

// The pictures made in C++ in place of shader effects (rounded covers, elevation shadows, the
// switch's handle), drawn over a known background and read back pixel by pixel.
AppTestCase {
    id: testCase
    name: "Effects"
    width: 400
    height: 300
    visible: true
    when: windowShown

    readonly property color background: "#204060"

    Rectangle {
        id: stage
        anchors.fill: parent
        color: testCase.background
    }

    Component {
        id: roundedComponent
        RoundedImage {
            x: 20
            y: 20
            width: 48
            height: 48
        }
    }
    Component {
        id: shadowComponent
        Rectangle {
            x: 100
            y: 100
            width: 120
            height: 40
            radius: 20
            color: testCase.background
            property alias shadow: shadow
            ElevationShadow {
                id: shadow
                anchors.fill: parent
                z: -1
                radius: parent.radius
            }
        }
    }
    // A white pill with Material's own elevation effect beside one with ElevationShadow.
    Component {
        id: pairComponent
        Item {
            id: pair
            property int elevation: 1
            Rectangle {
                x: 40; y: 40; width: 120; height: 40; radius: 20; color: "white"
                layer.enabled: true
                layer.effect: ElevationEffect { elevation: pair.elevation }
            }
            Rectangle {
                x: 220; y: 40; width: 120; height: 40; radius: 20; color: "white"
                ElevationShadow { anchors.fill: parent; z: -1; radius: parent.radius; elevation: pair.elevation }
            }
        }
    }
    Component {
        id: switchComponent
        AppSwitch {
            x: 40
            y: 40
            // The pointer is shared with the journeys that run beside this test: a hover
            // ripple over the handle would tint the pixel read.
            hoverEnabled: false
            Material.theme: Material.Dark
        }
    }

    function cleanup() { stage.color = testCase.background }

    // The window's pixels.
    function grab(item) {
        waitForRendering(item)
        return grabImage(testCase)
    }
    function same(a, b) {
        return Math.abs(a.r - b.r) < 0.02 && Math.abs(a.g - b.g) < 0.02 && Math.abs(a.b - b.b) < 0.02
    }
    function darkness(c) { return 3 - c.r - c.g - c.b }

    function test_roundedImageCutsItsCorners_data() {
        return [
            { tag: "album cover, rounded by 8", source: "qrc:/assets/default-cover.png", radius: 8, cornersCut: true },
            { tag: "square", source: "qrc:/assets/default-cover.png", radius: 0, cornersCut: false },
            { tag: "avatar, a circle", source: "qrc:/assets/default-avatar.jpg", radius: 24, cornersCut: true },
        ]
    }
    function test_roundedImageCutsItsCorners(data) {
        const image = createTemporaryObject(roundedComponent, stage, { source: data.source, radius: data.radius })
        tryCompare(image, "status", RoundedImage.Ready)
        tryVerify(() => !same(grab(image).pixel(44, 44), background), undefined, "the picture shows")
        const pixels = grab(image)
        for (const [x, y] of [[20, 20], [67, 20], [20, 67], [67, 67]])
            compare(same(pixels.pixel(x, y), background), data.cornersCut, "corner " + x + "," + y)
        // The middle of each edge is the picture's.
        for (const [x, y] of [[44, 21], [21, 44], [66, 44], [44, 66]])
            verify(!same(pixels.pixel(x, y), background), "edge " + x + "," + y)
    }

    function test_roundedImageReportsAFileItCannotRead() {
        const image = createTemporaryObject(roundedComponent, stage, { source: "file:///nonexistent/cover.png", radius: 8 })
        tryCompare(image, "status", RoundedImage.Error)
        image.source = "qrc:/assets/default-cover.png"
        tryCompare(image, "status", RoundedImage.Ready)
        image.source = ""
        compare(image.status, RoundedImage.Null)
    }

    function test_elevationShadowFallsBelowTheShape() {
        const shape = createTemporaryObject(shadowComponent, stage)
        let pixels = grab(shape)
        verify(same(pixels.pixel(160, 142), background), "no shadow at elevation 0")

        shape.shadow.elevation = 2
        tryVerify(() => darkness(grab(shape).pixel(160, 142)) > darkness(background) + 0.05)
        pixels = grab(shape)
        // Darker below than above, nothing far away, the shape itself untouched.
        verify(darkness(pixels.pixel(160, 142)) > darkness(pixels.pixel(160, 97)))
        verify(same(pixels.pixel(160, 170), background))
        verify(same(pixels.pixel(160, 120), background))
        // Higher: a longer shadow.
        const reachAt2 = darkness(pixels.pixel(160, 147))
        shape.shadow.elevation = 12
        tryVerify(() => darkness(grab(shape).pixel(160, 147)) > reachAt2 + 0.02)
    }

    function test_elevationShadowMatchesTheMaterialStyle_data() {
        return [{ tag: "1", elevation: 1 }, { tag: "3", elevation: 3 }, { tag: "6", elevation: 6 }, { tag: "12", elevation: 12 }]
    }
    function test_elevationShadowMatchesTheMaterialStyle(data) {
        if (GraphicsInfo.api === GraphicsInfo.Software)
            skip("the style's effect draws nothing in the software back-end")
        stage.color = "#F0F0F0"
        const pair = createTemporaryObject(pairComponent, stage, { elevation: data.elevation })
        const pixels = grab(pair)
        // Below, above and beside each pill, near and farther out.
        const points = [[100, 80], [100, 84], [100, 90], [100, 100], [100, 110], [100, 38], [100, 34],
                        [160, 60], [164, 60], [170, 60], [50, 82], [44, 86]]
        for (const [x, y] of points) {
            const theirs = pixels.pixel(x, y).r, ours = pixels.pixel(x + 180, y).r
            verify(Math.abs(theirs - ours) < 0.02, `at ${x},${y}: style ${theirs}, ours ${ours}`)
        }
    }

    function test_switchShowsItsHandle() {
        const control = createTemporaryObject(switchComponent, stage)
        const handleAt = () => {
            const handle = findChild(control, "switchHandle")
            return control.indicator.mapToItem(testCase, handle.x + handle.width / 2, handle.y + handle.height / 2)
        }
        const shows = color => { const p = handleAt(); return same(grab(control).pixel(p.x, p.y), color) }
        // Both halves wait for the frame: a slow build has not drawn the new control yet.
        tryVerify(() => shows(control.Material.switchUncheckedHandleColor), undefined, "the unchecked handle is drawn")
        control.toggle()
        tryVerify(() => shows(control.Material.switchCheckedHandleColor), undefined, "the checked handle is drawn")
    }
}
