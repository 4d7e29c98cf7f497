import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// The settings tab: server address, account, server version, the two switches, the terms
// and the about dialog. It keeps nothing of its own: every row draws a state holder's state
// and sends the user's actions to it.
Page {
    id: page
    objectName: "settingsScreen"

    readonly property bool loggedIn: AuthCubit.kind === "AuthAuthenticated"
    readonly property var user: loggedIn ? AuthCubit.state.user : undefined
    readonly property string serverURL: SettingsCubit.state.serverURL

    function showLoginDialog() { account.showLoginDialog() }

    // "3 plays waiting to be sent · <the last error>", or "" when nothing waits and all went well.
    function playsSummary(pending, lastError, lead) {
        let parts = []
        if (pending > 0) parts.push(pending === 1 ? "1 play waiting to be sent" : pending + " plays waiting to be sent")
        if (lastError !== "") parts.push(lastError)
        if (parts.length === 0) return ""
        return (lead || "") + parts.join(" · ")
    }
    function showServerUrlDialog(currentUrl) { account.showServerUrlDialog(currentUrl) }

    Material.theme: Material.Dark
    Material.accent: "#00FFA2"

    background: Rectangle { color: "#121212" }

    header: ToolBar {
        implicitHeight: 64
        Material.background: "#1E1E1E"
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 10

            Item {
                implicitWidth: 32
                implicitHeight: 32
                Label {
                    anchors.centerIn: parent
                    text: "\ue869" // build: a spanner
                    font.family: "Material Icons"
                    font.pixelSize: 28
                    color: "#808080"
                }
            }
            Label {
                Layout.fillWidth: true
                text: "Settings"
                font.pixelSize: 20
                font.weight: 600
                color: "#FFFFFF"
            }
        }
    }

    Flickable {
        id: list
        anchors.fill: parent
        contentWidth: width
        contentHeight: rows.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: rows
            x: 16
            y: 16
            width: list.width - 32
            spacing: 0

            SettingsProfileHeader {
                objectName: "profileHeader"
            }

            SettingsRow {
                objectName: "loginRow"
                title: page.loggedIn ? "Log out" : "Log in"
                badgeText: !page.user || page.user.username === "" ? "⚠️ Not logged in" : ""
                enabled: AuthCubit.kind !== "AuthLoading" && page.serverURL !== ""
                onClicked: {
                    if (page.user) AuthCubit.logout()
                    else page.showLoginDialog()
                }
            }

            SettingsRow {
                objectName: "serverUrlRow"
                title: "Home server URL"
                badgeText: page.serverURL === "" ? "⚠️ Not set" : ""
                subtitle: page.serverURL !== "" ? page.serverURL : "https://music.example.com"
                onClicked: page.showServerUrlDialog(page.serverURL)
            }

            SettingsRow {
                objectName: "versionRow"
                readonly property bool connected: ServerStatusCubit.connection === ServerStatusCubit.Connected
                // Not asked yet, or the answer is on its way: a neutral badge. Without an
                // address nothing will be asked, and nothing is connected.
                readonly property bool pending: ServerStatusCubit.connection === ServerStatusCubit.Pending
                                                && page.serverURL !== ""
                title: "Server version:"
                chevron: false
                tappable: false
                // A server that does not say its version (or says "") still answered.
                badgeText: connected ? (ServerStatusCubit.state.version || "unknown") : pending ? "…" : "Disconnected"
                badgeTextColor: connected ? "#00FFA2" : pending ? "#BDBDBD" : "#F44336"
                badgeBackgroundColor: connected || pending ? "#1E1E1E" : "#7DF44336"
            }

            SettingsRow {
                objectName: "discordRow"
                title: "Enable Discord RPC"
                chevron: false
                tappable: false
                AppSwitch {
                    objectName: "discordSwitch"
                    Accessible.name: "Enable Discord RPC"
                    Accessible.onToggleAction: { toggle(); toggled() }
                    checked: SettingsCubit.state.discordRPCEnabled
                    onToggled: SettingsCubit.setDiscordRPCEnabled(checked)
                }
            }

            SettingsRow {
                objectName: "soundRow"
                title: "Don't play sound"
                chevron: false
                tappable: false
                AppSwitch {
                    objectName: "soundSwitch"
                    Accessible.name: "Don't play sound"
                    Accessible.onToggleAction: { toggle(); toggled() }
                    checked: SettingsCubit.state.dummySoundEnabled
                    onToggled: SettingsCubit.setDummySoundEnabled(checked)
                }
            }

            SettingsRow {
                objectName: "playWhileDownloadingRow"
                title: "Play songs while they download"
                chevron: false
                tappable: false
                AppSwitch {
                    objectName: "playWhileDownloadingSwitch"
                    Accessible.name: "Play songs while they download"
                    Accessible.onToggleAction: { toggle(); toggled() }
                    checked: SettingsCubit.state.playWhileDownloading
                    onToggled: SettingsCubit.setPlayWhileDownloading(checked)
                }
            }

            SettingsRow {
                objectName: "volumeLevellingRow"
                title: "Volume levelling"
                subtitle: "Songs play at one loudness, by the ReplayGain values of their files"
                chevron: false
                tappable: false
                ComboBox {
                    objectName: "volumeLevellingBox"
                    Layout.preferredWidth: 160
                    model: [
                        { text: "Off", value: VolumeLevelling.Off },
                        { text: "By song", value: VolumeLevelling.BySong },
                        { text: "By album", value: VolumeLevelling.ByAlbum }
                    ]
                    textRole: "text"
                    valueRole: "value"
                    Material.theme: Material.Dark
                    Material.accent: Theme.scheme.primary
                    Accessible.name: "Volume levelling: " + displayText
                    currentIndex: [VolumeLevelling.Off, VolumeLevelling.BySong, VolumeLevelling.ByAlbum]
                                  .indexOf(MusicPlayerCubit.volumeLevelling)
                    onActivated: MusicPlayerCubit.setVolumeLevelling(currentValue)
                }
            }

            SettingsRow {
                objectName: "reportPlaysRow"
                visible: SubsonicPlays.shown
                title: "Report plays to the server"
                subtitle: page.playsSummary(SubsonicPlays.pendingCount, SubsonicPlays.lastError)
                chevron: false
                tappable: false
                AppSwitch {
                    objectName: "reportPlaysSwitch"
                    Accessible.name: "Report plays to the server"
                    Accessible.onToggleAction: { toggle(); toggled() }
                    checked: SubsonicPlays.enabled
                    onToggled: SubsonicPlays.setEnabled(checked)
                }
            }

            SettingsRow {
                objectName: "listenBrainzRow"
                readonly property int lbStatus: ListenBrainzPlays.status
                title: "ListenBrainz"
                badgeText: lbStatus === ListenBrainzPlays.Refused ? "Token refused"
                         : lbStatus === ListenBrainzPlays.Checking ? "Checking…" : ""
                badgeTextColor: lbStatus === ListenBrainzPlays.Checking ? "#BDBDBD" : "#F44336"
                badgeBackgroundColor: lbStatus === ListenBrainzPlays.Checking ? "#1E1E1E" : "#7DF44336"
                subtitle: {
                    const why = ListenBrainzPlays.message
                    if (lbStatus === ListenBrainzPlays.On)
                        return "Reporting plays as " + ListenBrainzPlays.userName
                               + page.playsSummary(ListenBrainzPlays.pendingCount, ListenBrainzPlays.lastError, " · ")
                               + (why !== "" ? " · " + why : "")
                    if (lbStatus === ListenBrainzPlays.Refused)
                        return why + page.playsSummary(ListenBrainzPlays.pendingCount, "", " · ")
                    if (lbStatus === ListenBrainzPlays.Checking) return "Checking the token…"
                    return (why !== "" ? why + ". " : "Off. ")
                           + "Not needed when your server already forwards plays to ListenBrainz: they would count twice."
                }
                onClicked: listenBrainzDialog.open()
            }

            SettingsRow {
                objectName: "legalRow"
                title: "Show legal"
                onClicked: SettingsCubit.setHasAcceptedEula(false)
            }

            SettingsRow {
                objectName: "aboutRow"
                title: "About"
                onClicked: aboutDialog.open()
            }

            SettingsRow {
                objectName: "downloadsRow"
                title: "Downloads"
                subtitle: downloadedSongs.summary
                onClicked: Router.push("/settings/downloads")
                DownloadedSongsModel { id: downloadedSongs; downloads: DownloadCubit }
            }

            Label {
                objectName: "footerText"
                Layout.fillWidth: true
                Layout.topMargin: 16
                leftPadding: 16
                text: "Corvane everything... except for this beta\nv" + AppInfo.appVersion
                font.pixelSize: 14
                color: "#9E9E9E"
            }
        }
    }

    AccountDialogs { id: account; snackbar: snackbar }
    AboutDialog { id: aboutDialog; objectName: "aboutDialog" }
    ListenBrainzDialog { id: listenBrainzDialog; objectName: "listenBrainzDialog" }
    // Over the bottom of this page, clear of the tab bar.
    Snackbar { id: snackbar; objectName: "snackbar"; parent: page }
}
