import QtQuick
import Corvane

// The two account dialogs and what follows them: the log-in, whose outcome is told in
// `snackbar`, and the server address, saved after logging out whoever is logged in, then
// followed by a fresh request of the server information. The settings page and the library's
// "Log in" button share them.
Item {
    id: account

    // Where the outcome of a log-in is shown (a Snackbar).
    property var snackbar: null

    // Closures that outlive their page (dialog results, finished requests) check this before
    // touching it: a plain object stays readable after the page is gone.
    readonly property var _life: ({ shown: true })
    Component.onDestruction: _life.shown = false

    function showLoginDialog() {
        const life = _life
        loginDialog.ask(function (credentials) {
            if (!life.shown || !credentials) return
            AuthCubit.login(credentials.username, credentials.password).then(function () {
                if (!life.shown || !account.snackbar) return
                if (AuthCubit.kind === "AuthAuthenticated")
                    account.snackbar.show("Logged in successfully as " + AuthCubit.state.user.username)
                else if (AuthCubit.kind === "AuthError")
                    account.snackbar.show(ErrorText.forDisplay(AuthCubit.state.message))
            })
        })
    }

    // `saved(url)`, when given, runs once a new address has been stored.
    function showServerUrlDialog(currentUrl, saved) {
        const life = _life
        const wasLoggedIn = AuthCubit.kind === "AuthAuthenticated"
        serverUrlDialog.ask(currentUrl, wasLoggedIn, function (url) {
            if (!life.shown || url === null) return
            const save = function () {
                if (!life.shown) return
                const address = url.trim()
                SettingsCubit.setServerURL(address)
                ServerStatusCubit.getServerInfo()
                if (saved) saved(address)
            }
            if (wasLoggedIn) AuthCubit.logout().then(save)
            else save()
        })
    }

    // The log-in dialog; when no server address is set, the address dialog comes first.
    function logIn() {
        if (SettingsCubit.state.serverURL !== "") {
            showLoginDialog()
            return
        }
        showServerUrlDialog("", function (address) {
            if (address !== "") account.showLoginDialog()
        })
    }

    LoginDialog { id: loginDialog; objectName: "loginDialog" }
    ServerUrlDialog { id: serverUrlDialog; objectName: "serverUrlDialog" }
}
