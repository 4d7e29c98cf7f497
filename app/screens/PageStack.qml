import QtQuick
import QtQuick.Controls
import Corvane

// Draws one of the router's page stacks (`stackIndex`: a tab index, or -1 for the pages over
// the shell) and keeps it in step with the router: pages the router still has stay alive with
// their state, pages it dropped are popped, new ones pushed. Only the last change animates.
StackView {
    id: view

    property int stackIndex: -1
    // Components for page kinds that are not routes, by kind (the terms page).
    property var pageComponents: ({})
    // A stack that is not active draws nothing yet; tabs become active when first shown.
    property bool active: true

    property bool _syncing: false
    property bool _again: false

    function sync() {
        if (!active) return
        if (_syncing) { _again = true; return }
        _syncing = true
        do {
            _again = false
            const pages = Router.pages(stackIndex)
            let keep = 0
            while (keep < depth && keep < pages.length && get(keep, StackView.DontLoad).pageId === pages[keep].id)
                ++keep
            const popping = depth - keep
            const pushing = pages.length - keep
            if (popping > 0) {
                const operation = pushing > 0 ? StackView.Immediate : StackView.PopTransition
                if (keep === 0) clear(operation)
                else pop(get(keep - 1, StackView.DontLoad), operation)
            }
            for (let i = keep; i < pages.length; ++i) {
                const animate = i === pages.length - 1 && depth > 0 && popping === 0
                push(routePage, { page: pages[i], pageComponents: view.pageComponents },
                     animate ? StackView.PushTransition : StackView.Immediate)
            }
        } while (_again)
        _syncing = false
    }

    onActiveChanged: sync()
    Component.onCompleted: sync()

    Connections {
        target: Router
        function onStackChanged(stack) {
            if (stack === view.stackIndex) view.sync()
        }
    }

    Component {
        id: routePage
        RoutePage {}
    }
}
