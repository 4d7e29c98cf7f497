import QtQuick
import Corvane

// The terms gate around the navigation shell: whenever the stored acceptance is false, the
// terms page covers everything, one page for every such settings state.
Item {
    id: gate

    default property alias content: holder.data
    // The terms page, as the stack over the shell draws it.
    readonly property Component termsPage: Component {
        EulaScreen {
            onAccept: gate._accept()
        }
    }

    function _showEulaScreen() {
        Router.pushDialogPage("terms", true)
    }

    function _accept() {
        SettingsCubit.setHasAcceptedEula(true)
        Router.pop()
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Connections {
        target: SettingsCubit
        function onStateChanged() {
            if (!SettingsCubit.state.hasAcceptedEula) gate._showEulaScreen()
        }
    }

    // Not accepted yet: the shell is drawn first, then the terms cover it.
    Component.onCompleted: {
        if (!SettingsCubit.state.hasAcceptedEula) ShellController.afterNextFrame(gate, gate._showEulaScreen)
    }
}
