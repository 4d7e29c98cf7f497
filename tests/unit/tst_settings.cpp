// The settings store: defaults, write-through, one new state per setter call.
#include "service/preferences/preferences.h"
#include "service/preferences/settings_cubit.h"
#include "service/preferences/settings_repository.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath("settings.ini"); }

private Q_SLOTS:
    void init() { QFile::remove(path()); }

    void emptyStoreGivesDefaults()
    {
        auto prefs = Preferences::open(path());
        SettingsRepository repo(*prefs);
        SettingsCubit cubit(repo);
        QCOMPARE(cubit.state().serverURL, QString());
        QCOMPARE(cubit.state().hasAcceptedEula, false);
        QCOMPARE(cubit.state().discordRPCEnabled, true);
        QCOMPARE(cubit.state().dummySoundEnabled, false);
        QCOMPARE(cubit.kind(), QString("SettingsState"));
        QCOMPARE(cubit.stateMap().value("discordRPCEnabled"), QVariant(true));
    }

    void valuesSurviveARestart()
    {
        {
            auto prefs = Preferences::open(path());
            SettingsRepository repo(*prefs);
            SettingsCubit cubit(repo);
            await(cubit.setServerURLTask(""));
            await(cubit.setHasAcceptedEulaTask(true));
            await(cubit.setDiscordRPCEnabledTask(false));
            await(cubit.setDummySoundEnabledTask(true));
            await(prefs->setString("logged_in_user", R"({"id":"1","username":"a, b"})"));
        }
        auto prefs = Preferences::open(path());
        QVERIFY(prefs->contains("server_url")); // the empty text is stored as a value
        SettingsRepository repo(*prefs);
        SettingsCubit cubit(repo);
        QCOMPARE(cubit.state().serverURL, QString(""));
        QCOMPARE(cubit.state().hasAcceptedEula, true);
        QCOMPARE(cubit.state().discordRPCEnabled, false);
        QCOMPARE(cubit.state().dummySoundEnabled, true);
        QCOMPARE(prefs->getString("logged_in_user"), std::optional<QString>(R"({"id":"1","username":"a, b"})"));
    }

    void everySetterEmitsEvenWithoutChange()
    {
        auto prefs = Preferences::open(path());
        SettingsRepository repo(*prefs);
        SettingsCubit cubit(repo);
        QSignalSpy spy(&cubit, &CubitBase::stateChanged);
        await(cubit.setHasAcceptedEulaTask(false));
        await(cubit.setHasAcceptedEulaTask(false));
        QCOMPARE(spy.count(), 2);
    }

    void memoryCopyChangesBeforeTheWriteCompletes()
    {
        auto prefs = Preferences::open(path());
        SettingsRepository repo(*prefs);
        SettingsCubit cubit(repo);
        auto pending = cubit.setServerURLTask("http://h:1");
        QCOMPARE(repo.serverURL(), QString("http://h:1"));
        await(std::move(pending));
    }

    void twoSettersInARowLoseNothing()
    {
        auto prefs = Preferences::open(path());
        SettingsRepository repo(*prefs);
        SettingsCubit cubit(repo);
        auto a = cubit.setServerURLTask("http://h:2");
        auto b = cubit.setDummySoundEnabledTask(true);
        await(std::move(a));
        await(std::move(b));
        QCOMPARE(cubit.state().serverURL, QString("http://h:2"));
        QCOMPARE(cubit.state().dummySoundEnabled, true);
    }

    // A write replaces the file whole: another thread reading it again and again during many
    // writes of a large value finds either an earlier file or the new one, never an empty or a
    // cut one (as a write in place, truncating and then writing, would show), and no file is
    // left beside it.
    void writeIsAtomic()
    {
        auto prefs = Preferences::open(path());
        const QString fill(64 * 1024, QLatin1Char('x'));
        const auto valueOf = [&fill](int i) { return QStringLiteral("v%1:").arg(i) + fill + QStringLiteral(":end"); };
        QVERIFY(await(prefs->setString("blob", valueOf(0))));
        const QByteArray first = readAll(path());
        QVERIFY(first.contains("v0:"));
        // The whole file as written for value i.
        const auto wholeFile = [&first](const QByteArray& i) {
            return QByteArray(first).replace("v0:", "v" + i + ":");
        };

        std::atomic<bool> writing{true};
        std::atomic<int> reads{0};
        std::atomic<bool> torn{false};
        QByteArray seen; // the first file that was not whole (read once the reader has ended)
        std::thread reader([&] {
            const QRegularExpression number(QStringLiteral("blob=v(\\d+):"));
            while (writing) {
                const QByteArray text = readAll(path());
                const QRegularExpressionMatch m = number.match(QString::fromLatin1(text.left(64)));
                if (!m.hasMatch() || text != wholeFile(m.captured(1).toLatin1())) {
                    seen = text;
                    torn = true;
                    return;
                }
                ++reads;
            }
        });
        // At least 200 writes, and as many more as it takes the reader to read 200 times.
        int writes = 0;
        bool written = true;
        while (written && !torn && (writes < 200 || reads < 200) && writes < 100000)
            written = await(prefs->setString("blob", valueOf(++writes)));
        writing = false;
        reader.join();
        QVERIFY(written);
        QVERIFY2(!torn,
                 qPrintable(QStringLiteral("a reader found a file of %1 bytes: %2")
                                .arg(seen.size())
                                .arg(QString::fromLatin1(seen.left(40)))));
        QVERIFY(reads >= 200);
        QCOMPARE(readAll(path()), wholeFile(QByteArray::number(writes)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
