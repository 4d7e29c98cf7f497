/*
 * Runs the shell's Discord task twice against a socket path in an empty folder, where nothing can
 * answer. The first run has to log the failed connection as a warning, the second has to log no
 * Discord warning, and the client must stay unconnected.
 */
#include "screens/shell_controller.h"
#include "service/discord/discord_ipc_client.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestShellController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The shell connects Discord once per run and reports a failure on the console only.
    void connectsDiscordOnceAndReportsTheFailure()
    {
        QTemporaryDir empty;
        DiscordIpcClient discord;
        discord.initialize(QStringLiteral("1311048275203031050"));
        discord.setSocketPaths({empty.filePath(QStringLiteral("discord-ipc-0"))});
        ShellController shell(&discord);

        // An expected message that never arrives fails the test too.
        QTest::ignoreMessage(QtWarningMsg,
                             "Discord RPC connection failed: Discord is not running (no IPC socket answered)");
        await(shell.initDiscordTask());
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Discord RPC")));
        await(shell.initDiscordTask());
        QVERIFY(!discord.connected());
    }
};

QTEST_GUILESS_MAIN(TestShellController)
#include "tst_shell_controller.moc"
