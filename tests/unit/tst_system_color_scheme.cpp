/*
 * Checks a colour scheme reader against a fake portal on the session bus, and which portal values
 * count as dark. The first test shares a portal and reader built in initTestCase and does without
 * load, while the others build their own reader, await load with a time limit, then check dark and
 * settled. Later changes arrive through the event loop, so QTRY_VERIFY waits for them.
 */
#include "fake_desktop_portal.h"
#include "test_support.h"
#include "theme/system_color_scheme.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// The light or dark setting, read from a desktop portal on the session bus.
class TestSystemColorScheme : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeDesktopPortal> m_firstPortal;
    // Declared after the portal, so it is destroyed before it.
    std::unique_ptr<SystemColorScheme> m_first;

private Q_SLOTS:
    void initTestCase()
    {
        // The process id keeps test runs at the same time from sharing one bus name.
        m_firstPortal = std::make_unique<FakeDesktopPortal>(
            QStringLiteral("app.corvane.test.FirstPortal.p%1").arg(QCoreApplication::applicationPid()));
        // A skip here skips the whole test class.
        if (!m_firstPortal->isRegistered()) QSKIP("no D-Bus session bus");
        // Built before anything else in the process has read a D-Bus variant, as at the
        // program's start.
        m_first = std::make_unique<SystemColorScheme>(m_firstPortal->serviceName());
    }

    void followsChangesFromTheStart()
    {
        // Without a load, the change must arrive through what the constructor set up.
        m_firstPortal->setColorScheme(1);
        QTRY_VERIFY(m_first->dark());
        m_firstPortal->setColorScheme(0);
        QTRY_VERIFY(!m_first->dark());
    }

    void readsThePortalAtStart_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("dark");
        QTest::newRow("no preference") << 0u << false;
        QTest::newRow("prefers dark") << 1u << true;
        QTest::newRow("prefers light") << 2u << false;
    }

    void readsThePortalAtStart()
    {
        QFETCH(uint, value);
        QFETCH(bool, dark);
        FakeDesktopPortal portal;
        portal.setColorScheme(value);
        SystemColorScheme scheme(portal.serviceName());
        QVERIFY(!scheme.settled());

        await(scheme.load(5000));

        // One load costs exactly one read.
        QCOMPARE(portal.readCount(), 1);
        QCOMPARE(scheme.dark(), dark);
        QVERIFY(scheme.settled());
    }

    void followsChanges()
    {
        FakeDesktopPortal portal;
        SystemColorScheme scheme(portal.serviceName());
        await(scheme.load(5000));
        // Attached after load, so only later changes are counted.
        QSignalSpy changed(&scheme, &SystemColorScheme::darkChanged);

        portal.setColorScheme(1);
        QTRY_VERIFY(scheme.dark());
        QCOMPARE(changed.size(), 1);
        portal.setColorScheme(2);
        QTRY_VERIFY(!scheme.dark());
        QCOMPARE(changed.size(), 2);
    }

    void noPortalCountsAsLight()
    {
        SystemColorScheme scheme(QStringLiteral("app.corvane.test.NobodyHere"));
        await(scheme.load(5000));
        QVERIFY(!scheme.dark());
        QVERIFY(scheme.settled());
    }

    // Start-up does not wait longer than it allows; a late answer still counts.
    void aSlowPortalDoesNotHoldUpTheStart()
    {
        FakeDesktopPortal portal;
        portal.setColorScheme(1);
        portal.setReplyDelayMs(400);
        SystemColorScheme scheme(portal.serviceName());

        await(scheme.load(50));

        // No event loop runs between these two checks, so the answer due after 400 ms cannot slip
        // in before dark is seen as false.
        QVERIFY(scheme.settled());
        QVERIFY(!scheme.dark());
        QTRY_VERIFY(scheme.dark());
    }
};

QTEST_GUILESS_MAIN(TestSystemColorScheme)
#include "tst_system_color_scheme.moc"
