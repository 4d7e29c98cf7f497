import QtQuick
import QtTest

// The TestCase of every tst_*.qml file here: the same, but every wait on a condition
// (tryCompare, tryVerify, waitForRendering) gets a generous limit when the test names none. A
// wait ends as soon as its condition holds, so the limit costs nothing on a quiet machine, while
// Qt's own 5 s default fails now and then on a machine whose cores are busy with other work.
TestCase {
    id: appTestCase

    readonly property int waitLimitMs: 30000

    // Qt 6.4's Wayland client can free a frame callback twice when a window goes away just as
    // the compositor answers its last frame (its event thread and the window's teardown race;
    // later Qt versions lock around it), and the runner then aborts after every test passed.
    // Once the file's last test has run, the window is left to become still before the runner
    // closes it: no frame for 100 ms, or 2 s at most. Nothing is checked here.
    onCompletedChanged: {
        if (!completed || Qt.platform.pluginName !== "wayland" || !appTestCase.Window.window)
            return
        const window = appTestCase.Window.window
        let frames = 0
        const count = () => ++frames
        window.frameSwapped.connect(count)
        for (let waited = 0; waited < 2000; waited += 100) {
            const before = frames
            wait(100)
            if (frames === before)
                break
        }
        window.frameSwapped.disconnect(count)
    }

    TestUtil {
        id: callers
    }

    // Both waits judge by the last value they read: reading it once more after the wait could
    // meet a condition that has just flickered back (a moving item, an animated colour).
    function tryCompare(obj, prop, value, timeout, msg) {
        const limit = timeout || waitLimitMs
        let actual = obj[prop]
        let ok = qtest_compareInternal(actual, value)
        if (!ok) {
            wait(0)
            actual = obj[prop]
            ok = qtest_compareInternal(actual, value)
        }
        for (let waited = 0; waited < limit && !ok; waited += 50) {
            wait(50)
            actual = obj[prop]
            ok = qtest_compareInternal(actual, value)
        }
        if (!qtest_results.compare(ok, msg === undefined ? "property " + prop : msg, qtest_results.stringify(actual),
                                   qtest_results.stringify(value), callers.callerFile(), callers.callerLine()))
            throw new Error("QtQuickTest::fail")
    }

    function tryVerify(expressionFunction, timeout, msg) {
        const limit = timeout || waitLimitMs
        let ok = expressionFunction()
        if (!ok) {
            wait(0)
            ok = expressionFunction()
        }
        for (let waited = 0; waited < limit && !ok; waited += 50) {
            wait(50)
            ok = expressionFunction()
        }
        if (!qtest_results.verify(ok, msg === undefined ? "function returned false" : msg,
                                  callers.callerFile(), callers.callerLine()))
            throw new Error("QtQuickTest::fail")
    }

    // Asks the window for a frame first: a scene where nothing changes draws no frame of its
    // own, and the wait would last its whole limit.
    function waitForRendering(item, timeout) {
        if (!qtest_verifyItem(item, "waitForRendering"))
            return false
        if (item.Window.window)
            item.Window.window.update()
        return qtest_results.waitForRendering(item, timeout || waitLimitMs)
    }
}
