// The settings store: defaults, write-through, one new state per setter call.
#include "service/preferences/preferences.h"
#include "service/preferences/settings_cubit.h"
#include "service/preferences/settings_repository.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>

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

    void writeIsAtomic()
    {
        auto prefs = Preferences::open(path());
        await(prefs->setString("server_url", "http://h:3"));
        // Only the settings file itself is left in the folder: no temporary next to it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.ini"});
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
