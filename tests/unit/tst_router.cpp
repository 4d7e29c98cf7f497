// Test tables read better with plain string literals.
#undef QT_NO_CAST_FROM_ASCII

#include "screens/router.h"

#include <QSignalSpy>
#include <QTest>

// Checks how a location string becomes pages, and how those pages are stacked and closed. The
// first part tests the static Router::match against a table of locations; the rest drives a Router
// of its own through push, pop, go, selectTab, the picker calls and reset. There is one stack for
// each of the four tabs and a root stack that lies over them, and most checks compare page kinds,
// the current tab, the root depth and the location after each step. Page ids tell a page that was
// kept from one that was built again.
class TestRouter : public QObject {
    Q_OBJECT

private:
    static QStringList kinds(const Router& router, int stack)
    {
        QStringList result;
        for (const auto& page : router.stack(stack)) result << page.kind;
        return result;
    }
    static QList<int> ids(const Router& router, int stack)
    {
        QList<int> result;
        for (const auto& page : router.stack(stack)) result << page.id;
        return result;
    }

private Q_SLOTS:
    void match_data()
    {
        // The expected params are compared as a whole map, so an extra or missing entry fails the
        // row as much as a wrong value.
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("stack");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fullscreenDialog");

        const int root = Router::kRootStack;
        // The pages of both pickers carry this one name, which popUntilName uses to recognise
        // them. The noId and notFound pages have an empty name.
        const QString picker = QStringLiteral("picker_flow");
        // A notFound page keeps the whole location as typed, query included.
        auto nf = [](const char* location) { return QVariantMap{{"location", QString::fromUtf8(location)}}; };

        QTest::newRow("library") << "/library" << 0 << "library" << QVariantMap{} << "" << false;
        QTest::newRow("library, trailing slash") << "/library/" << 0 << "library" << QVariantMap{} << "" << false;
        QTest::newRow("folder") << "/library/f1" << 0 << "folder" << QVariantMap{{"folderId", "f1"}} << "" << false;
        // Decoding comes after the split at slashes: %2F turns into a slash inside the id "a b/c"
        // and does not start a new segment.
        QTest::newRow("folder id decoded")
            << "/library/a%20b%2Fc" << 0 << "folder" << QVariantMap{{"folderId", "a b/c"}} << "" << false;
        QTest::newRow("playlist") << "/library/playlist/p1" << 0 << "playlist" << QVariantMap{{"playlistId", "p1"}}
                                  << "" << false;
        // A plus sign in the path stays a plus sign. In the query it stands for a space, as the
        // row "picker, query decoded" shows.
        QTest::newRow("playlist id decoded") << "/library/playlist/p%C3%A9+1" << 0 << "playlist"
                                             << QVariantMap{{"playlistId", QString::fromUtf8("pé+1")}} << "" << false;
        // With nothing after it, playlist is an ordinary folder id. The trailing slash in the next
        // row adds no empty segment, so that location is not a playlist with an empty id.
        QTest::newRow("folder named playlist")
            << "/library/playlist" << 0 << "folder" << QVariantMap{{"folderId", "playlist"}} << "" << false;
        QTest::newRow("folder named playlist, trailing slash")
            << "/library/playlist/" << 0 << "folder" << QVariantMap{{"folderId", "playlist"}} << "" << false;
        // A location no tab can show goes to the root stack, over the tabs, even though it starts
        // with /library.
        QTest::newRow("library, too deep") << "/library/a/b" << root << "notFound" << nf("/library/a/b") << "" << false;
        QTest::newRow("playlist, too deep")
            << "/library/playlist/p1/x" << root << "notFound" << nf("/library/playlist/p1/x") << "" << false;
        QTest::newRow("search") << "/search" << 1 << "search" << QVariantMap{} << "" << false;
        QTest::newRow("requests") << "/requests" << 2 << "requests" << QVariantMap{} << "" << false;
        QTest::newRow("settings") << "/settings" << 3 << "settings" << QVariantMap{} << "" << false;

        QTest::newRow("picker") << "/picker?songId=s1" << root << "picker" << QVariantMap{{"songId", "s1"}} << picker
                                << true;
        // The query is split at & before decoding, so the %26 becomes part of the value "a&b c".
        // The unknown x is left out of the params.
        QTest::newRow("picker, query decoded")
            << "/picker?songId=a%26b+c&x=1" << root << "picker" << QVariantMap{{"songId", "a&b c"}} << picker << true;
        QTest::newRow("picker, first songId wins")
            << "/picker?songId=s1&songId=s2" << root << "picker" << QVariantMap{{"songId", "s1"}} << picker << true;
        // An empty songId still counts as given and opens the picker. Only a missing one leads to
        // noId, as the next row shows.
        QTest::newRow("picker, empty songId")
            << "/picker?songId=" << root << "picker" << QVariantMap{{"songId", ""}} << picker << true;
        QTest::newRow("picker, no songId") << "/picker" << root << "noId" << QVariantMap{} << "" << false;
        QTest::newRow("picker, other query only")
            << "/picker?itemId=1" << root << "noId" << QVariantMap{} << "" << false;
        // Inner picker pages share the flow's name but are not fullscreen dialogs; that flag
        // belongs to the first page of the flow.
        QTest::newRow("picker folder") << "/picker/f1?songId=s1" << root << "pickerFolder"
                                       << QVariantMap{{"folderId", "f1"}, {"songId", "s1"}} << picker << false;
        QTest::newRow("picker folder, no songId") << "/picker/f1" << root << "noId" << QVariantMap{} << "" << false;
        QTest::newRow("picker, too deep")
            << "/picker/f1/x?songId=1" << root << "notFound" << nf("/picker/f1/x?songId=1") << "" << false;

        QTest::newRow("folder picker") << "/folder-picker?itemId=i1" << root << "folderPicker"
                                       << QVariantMap{{"itemId", "i1"}, {"isFolder", false}} << picker << true;
        QTest::newRow("folder picker, folder") << "/folder-picker?itemId=i1&isFolder=true" << root << "folderPicker"
                                               << QVariantMap{{"itemId", "i1"}, {"isFolder", true}} << picker << true;
        // Only the exact text true sets isFolder. True and 1 both count as false, and so does
        // leaving it out.
        QTest::newRow("folder picker, isFolder in capitals")
            << "/folder-picker?itemId=i1&isFolder=True" << root << "folderPicker"
            << QVariantMap{{"itemId", "i1"}, {"isFolder", false}} << picker << true;
        QTest::newRow("folder picker, isFolder=1")
            << "/folder-picker?itemId=i1&isFolder=1" << root << "folderPicker"
            << QVariantMap{{"itemId", "i1"}, {"isFolder", false}} << picker << true;
        // playlistId stands in when itemId is missing, and its value is stored under itemId, so
        // the page has one key to look at. If both are given, itemId wins even when it comes
        // second.
        QTest::newRow("folder picker, playlistId instead of itemId")
            << "/folder-picker?playlistId=p1" << root << "folderPicker"
            << QVariantMap{{"itemId", "p1"}, {"isFolder", false}} << picker << true;
        QTest::newRow("folder picker, itemId before playlistId")
            << "/folder-picker?playlistId=p1&itemId=i1" << root << "folderPicker"
            << QVariantMap{{"itemId", "i1"}, {"isFolder", false}} << picker << true;
        QTest::newRow("folder picker, no item")
            << "/folder-picker?isFolder=true" << root << "noId" << QVariantMap{} << "" << false;
        QTest::newRow("folder picker folder")
            << "/folder-picker/f2?itemId=i1&isFolder=true" << root << "folderPickerFolder"
            << QVariantMap{{"folderId", "f2"}, {"itemId", "i1"}, {"isFolder", true}} << picker << false;
        QTest::newRow("folder picker folder, no item")
            << "/folder-picker/f2" << root << "noId" << QVariantMap{} << "" << false;

        QTest::newRow("unknown") << "/nowhere" << root << "notFound" << nf("/nowhere") << "" << false;
        // Neither an empty path nor one without its leading slash is mapped to the library; both
        // are notFound.
        QTest::newRow("root") << "/" << root << "notFound" << nf("/") << "" << false;
        QTest::newRow("no leading slash") << "library" << root << "notFound" << nf("library") << "" << false;
        QTest::newRow("case matters") << "/Library" << root << "notFound" << nf("/Library") << "" << false;
    }

    void match()
    {
        QFETCH(QString, location);
        QFETCH(int, stack);
        QFETCH(QString, kind);
        QFETCH(QVariantMap, params);
        QFETCH(QString, name);
        QFETCH(bool, fullscreenDialog);

        const Router::Match m = Router::match(location);
        QCOMPARE(m.stack, stack);
        // The last page is the one the location names; any before it are the outer pages that lead
        // to it.
        const Router::Page& page = m.pages.last();
        QCOMPARE(page.kind, kind);
        QCOMPARE(page.params, params);
        QCOMPARE(page.name, name);
        QCOMPARE(page.fullscreenDialog, fullscreenDialog);
        QCOMPARE(page.location, location);
        QCOMPARE(page.stack, stack);
    }

    // A location's outer pages (what `go` builds) carry their own part of the location and the
    // whole query.
    void matchBuildsTheOuterPages()
    {
        const Router::Match m = Router::match(QStringLiteral("/folder-picker/f2?playlistId=p1"));
        QCOMPARE(m.pages.size(), 2);
        QCOMPARE(m.pages[0].kind, QStringLiteral("folderPicker"));
        // The query reaches the outer page through its params and does not appear in its location.
        QCOMPARE(m.pages[0].location, QStringLiteral("/folder-picker"));
        QCOMPARE(m.pages[0].params.value("itemId").toString(), QStringLiteral("p1"));
        QCOMPARE(m.pages[1].location, QStringLiteral("/folder-picker/f2?playlistId=p1"));
    }

    void startsAtTheLibrary()
    {
        Router router(nullptr);
        QCOMPARE(router.currentIndex(), 0);
        QCOMPARE(router.location(), QStringLiteral("/library"));
        QCOMPARE(router.rootDepth(), 0);
        // Each tab's stack holds its first page from the start, so a tab is never empty when it is
        // selected.
        QCOMPARE(kinds(router, 0), QStringList{"library"});
        QCOMPARE(kinds(router, 1), QStringList{"search"});
        QCOMPARE(kinds(router, 2), QStringList{"requests"});
        QCOMPARE(kinds(router, 3), QStringList{"settings"});
    }

    void pushPutsThePageOnItsStack()
    {
        Router router(nullptr);
        // A spy records signals from this point on. stackChanged carries the number of the stack
        // that changed, which is read below.
        QSignalSpy stacks(&router, &Router::stackChanged);
        QSignalSpy locations(&router, &Router::locationChanged);

        router.push(QStringLiteral("/library/f1"));
        QCOMPARE(kinds(router, 0), (QStringList{"library", "folder"}));
        QCOMPARE(router.location(), QStringLiteral("/library/f1"));
        QCOMPARE(stacks.takeFirst().value(0).toInt(), 0);
        QCOMPARE(locations.size(), 1);

        // A tab location pushed from another tab lands on its own tab, which becomes current.
        router.selectTab(1);
        router.push(QStringLiteral("/library/playlist/p1"));
        QCOMPARE(router.currentIndex(), 0);
        QCOMPARE(kinds(router, 0), (QStringList{"library", "folder", "playlist"}));
        QCOMPARE(kinds(router, 1), QStringList{"search"});

        // Picker locations go over the shell; the tabs stay as they are.
        router.push(QStringLiteral("/picker?songId=s1"));
        // rootDepth counts the pages over the tabs. While it is above zero, the location comes
        // from the top page there and not from the current tab.
        QCOMPARE(router.rootDepth(), 1);
        QCOMPARE(router.topPage().kind, QStringLiteral("picker"));
        QCOMPARE(router.location(), QStringLiteral("/picker?songId=s1"));
        QCOMPARE(kinds(router, 0).size(), 3);
    }

    // pop takes pages from the root stack first and then from the current tab. It returns false,
    // and changes nothing, once just the tab's first page is left.
    void popClosesTheTopPageButNeverATabsFirstPage()
    {
        Router router(nullptr);
        QVERIFY(!router.pop());
        router.push(QStringLiteral("/library/f1"));
        router.push(QStringLiteral("/picker?songId=s1"));
        QVERIFY(router.pop());
        QCOMPARE(router.rootDepth(), 0);
        QCOMPARE(router.location(), QStringLiteral("/library/f1"));
        QVERIFY(router.pop());
        QCOMPARE(kinds(router, 0), QStringList{"library"});
        QVERIFY(!router.pop());
        QCOMPARE(kinds(router, 0), QStringList{"library"});
    }

    void backNavigationLeavesTheTermsPageOpen()
    {
        Router router(nullptr);
        router.push(QStringLiteral("/library/f1"));
        router.pushDialogPage(QStringLiteral("terms"), true);
        QCOMPARE(router.location(), QStringLiteral("/library/f1")); // it has no location of its own
        // maybePop is the polite form: it refuses to close this page and returns false, while pop
        // closes it regardless. Calling pop for a back gesture would therefore dismiss the terms.
        QVERIFY(!router.maybePop());
        QCOMPARE(router.rootDepth(), 1);
        QVERIFY(router.pop()); // its own agree button closes it
        QCOMPARE(router.rootDepth(), 0);
        QVERIFY(router.maybePop()); // ordinary pages do close
        QCOMPARE(kinds(router, 0), QStringList{"library"});
    }

    void pickingAPlaylistThreeFoldersDeepClosesAllFourPickerPages()
    {
        Router router(nullptr);
        router.selectTab(1);
        router.push(QStringLiteral("/picker?songId=s1"));
        // push adds just the page named by the location and not its outer pages, so four pushes
        // give a depth of 4. go would build the whole flow, as a later test shows.
        router.push(QStringLiteral("/picker/a?songId=s1"));
        router.push(QStringLiteral("/picker/b?songId=s1"));
        router.push(QStringLiteral("/picker/c?songId=s1"));
        QCOMPARE(router.rootDepth(), 4);
        // Created after the pushes, so that the counts below cover the pick alone.
        QSignalSpy picked(&router, &Router::playlistPicked);
        QSignalSpy stacks(&router, &Router::stackChanged);

        router.pickPlaylist(QStringLiteral("s1"), QStringLiteral("p9"));

        QCOMPARE(picked.size(), 1);
        // The signal carries the playlist first and the song second, the reverse of the arguments
        // to pickPlaylist. A slot that takes them in the call's order would swap the two ids.
        QCOMPARE(picked[0], (QVariantList{"p9", "s1"}));
        QCOMPARE(router.rootDepth(), 0);
        QCOMPARE(stacks.size(), 1); // all at once
        QCOMPARE(router.currentIndex(), 1);
        QCOMPARE(router.location(), QStringLiteral("/search"));
    }

    void pickingAFolderReportsTheItemAndClosesThePicker()
    {
        Router router(nullptr);
        router.push(QStringLiteral("/library/f1"));
        router.push(QStringLiteral("/folder-picker?itemId=i1&isFolder=true"));
        router.push(QStringLiteral("/folder-picker/f2?itemId=i1&isFolder=true"));
        QSignalSpy picked(&router, &Router::folderPicked);

        router.pickFolder(QStringLiteral("i1"), true, QStringLiteral("f2"));

        QCOMPARE(picked.size(), 1);
        // Here the signal has the same order as the call: item, whether it is a folder, target
        // folder.
        QCOMPARE(picked[0], (QVariantList{"i1", true, "f2"}));
        QCOMPARE(router.rootDepth(), 0);
        QCOMPARE(router.location(), QStringLiteral("/library/f1"));
    }

    void popUntilNameStopsAtTheFirstOtherPage()
    {
        Router router(nullptr);
        router.push(QStringLiteral("/picker?songId=s1"));
        router.push(QStringLiteral("/picker")); // the no-id page has no name
        router.push(QStringLiteral("/picker/a?songId=s1"));
        // Closes pages for as long as the top one has the given name, and returns how many it
        // closed. From picker, noId, pickerFolder it removes the last and stops at noId; the
        // picker below stays although its name matches. The second call finds noId on top and
        // closes nothing.
        QCOMPARE(router.popUntilName(QStringLiteral("picker_flow")), 1);
        QCOMPARE(router.topPage().kind, QStringLiteral("noId"));
        QCOMPARE(router.popUntilName(QStringLiteral("picker_flow")), 0);
        QCOMPARE(router.rootDepth(), 2);
        // Over a tab's own pages nothing has the name.
        Router other(nullptr);
        other.push(QStringLiteral("/library/f1"));
        QCOMPARE(other.popUntilName(QStringLiteral("picker_flow")), 0);
        QCOMPARE(kinds(other, 0).size(), 2);
    }

    void selectingTheCurrentTabAgainReturnsItToItsFirstPage()
    {
        Router router(nullptr);
        router.push(QStringLiteral("/library/a"));
        router.push(QStringLiteral("/library/b"));
        // Ids of the library page and both folder pages, kept to show that the very same pages
        // come back.
        const QList<int> before = ids(router, 0);

        // Another tab and back: the stack is as it was left.
        router.selectTab(2);
        QCOMPARE(router.currentIndex(), 2);
        QCOMPARE(router.location(), QStringLiteral("/requests"));
        router.selectTab(0);
        QCOMPARE(ids(router, 0), before);
        QCOMPARE(router.location(), QStringLiteral("/library/b"));

        // The current tab again: back to its first page, which keeps its identity.
        QSignalSpy stacks(&router, &Router::stackChanged);
        router.selectTab(0);
        // The first page keeps its id, so it is the old page and not a new one of the same kind.
        // Two pages are closed, with a single stackChanged.
        QCOMPARE(ids(router, 0), QList<int>{before.first()});
        QCOMPARE(stacks.size(), 1);
        QCOMPARE(router.location(), QStringLiteral("/library"));
        // On a first page, reselecting changes nothing.
        router.selectTab(0);
        // Still 1 in total: the second selectTab(0) found a lone first page and sent no signal.
        QCOMPARE(stacks.size(), 1);
    }

    void goReplacesTheTabsPagesAndClosesWhatIsOverTheShell()
    {
        Router router(nullptr);
        router.push(QStringLiteral("/library/a"));
        // The ids are taken before go runs, so that it can be shown to reuse a tab's first page.
        const int libraryId = router.stack(0).first().id;
        router.selectTab(1);
        router.push(QStringLiteral("/picker?songId=s1"));
        const int requestsId = router.stack(2).first().id;

        // Leaves the picker, which lies over the tabs, and switches to tab 2. A push would have
        // kept the other pages of the target tab; go keeps just those that belong to the location.
        router.go(QStringLiteral("/requests"));
        QCOMPARE(router.currentIndex(), 2);
        QCOMPARE(router.rootDepth(), 0);
        QCOMPARE(router.stack(2).first().id, requestsId); // the same page, with its state
        QCOMPARE(kinds(router, 0), (QStringList{"library", "folder"})); // other tabs keep theirs

        router.go(QStringLiteral("/library/playlist/p1"));
        QCOMPARE(router.currentIndex(), 0);
        // Folder a is gone: the tab now has the first page and the playlist, and the first page is
        // still the one with libraryId.
        QCOMPARE(kinds(router, 0), (QStringList{"library", "playlist"}));
        QCOMPARE(router.stack(0).first().id, libraryId);
        QCOMPARE(router.location(), QStringLiteral("/library/playlist/p1"));

        // A picker location builds its whole flow over the shell.
        router.go(QStringLiteral("/picker/f1?songId=s1"));
        // One call gives two pages, the outer picker and the folder in it, and both get the songId
        // from the query.
        QCOMPARE(kinds(router, Router::kRootStack), (QStringList{"picker", "pickerFolder"}));
        QCOMPARE(router.stack(Router::kRootStack).first().params.value("songId").toString(), QStringLiteral("s1"));
    }

    // Puts a folder page on the library tab and a picker over the tabs, and one reset must remove
    // both.
    void resetReturnsToTheStart()
    {
        Router router(nullptr);
        router.selectTab(3);
        router.push(QStringLiteral("/library/a"));
        router.push(QStringLiteral("/picker?songId=1"));
        router.reset();
        QCOMPARE(router.currentIndex(), 0);
        QCOMPARE(router.rootDepth(), 0);
        QCOMPARE(kinds(router, 0), QStringList{"library"});
        QCOMPARE(router.location(), QStringLiteral("/library"));
    }
};

// No GUI application is needed, since the router is tested without any screens.
QTEST_GUILESS_MAIN(TestRouter)
#include "tst_router.moc"
