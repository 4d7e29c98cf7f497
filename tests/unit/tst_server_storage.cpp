// Each server's own folder: its key from the address in normal form and the user, the folders
// below it, the signal when the current server changes, and the one-time move of the layout of
// versions that kept one folder for every server, with nothing lost.
#include "service/api/download/download_repository.h"
#include "service/api/download/download_service.h"
#include "service/http/http_client.h"
#include "service/storage/app_folders.h"
#include "service/storage/server_storage.h"
#include "test_session.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file below `root`: its path from there, and its bytes.
QMap<QString, QByteArray> filesBelow(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        out[file.fileName().mid(root.size())] = file.open(QIODevice::ReadOnly) ? file.readAll() : "unreadable";
    }
    return out;
}
} // namespace

class TestServerStorage : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> data;
    std::unique_ptr<AppFolders> folders;
    TestSession session;
    QString address;
    std::unique_ptr<ServerStorage> storage;

    QString root() const { return data->path(); }
    QString folderOf(const QString& user) const
    {
        return root() + "/servers/" + ServerStorageKey::of(address, user).text();
    }

    // What versions with one folder for every server left: songs and their index, a partial
    // file, covers of both qualities, and two offline copies (the logged-in user's at the stored
    // address, and one of an address no longer known).
    void writeEarlierLayout()
    {
        QVERIFY(write(root() + "/downloaded/1.flac", "song one"));
        QVERIFY(write(root() + "/downloaded/2.mp3", "song two"));
        QVERIFY(write(root() + "/downloaded/.index.json", R"({"1.flac":{"title":"One","artist":"A"}})"));
        QVERIFY(write(root() + "/album_covers_hq/ab/cd/abcd.jpg", "big cover"));
        QVERIFY(write(root() + "/album_covers_lq/ab/cd/abcd.jpg", "small cover"));
        QVERIFY(write(root() + "/offline/" + sha256Hex(address + "\nu1") + "/library.json", "{\"tree\":1}"));
        QVERIFY(write(root() + "/offline/" + sha256Hex("https://gone\nu1") + "/library.json", "{\"old\":1}"));
        QVERIFY(write(root() + "/default-cover.png", "no server's"));
    }
    // Where each of those files must be after the move into `folder` (relative to the root).
    QMap<QString, QByteArray> movedInto(const QString& folder, bool withOfflineCopy) const
    {
        const QString f = folder.mid(root().size());
        QMap<QString, QByteArray> out{
            {f + "/downloaded/1.flac", "song one"},
            {f + "/downloaded/2.mp3", "song two"},
            {f + "/download-index.json", R"({"1.flac":{"title":"One","artist":"A"}})"},
            {f + "/album_covers_hq/ab/cd/abcd.jpg", "big cover"},
            {f + "/album_covers_lq/ab/cd/abcd.jpg", "small cover"},
            {"/default-cover.png", "no server's"},
        };
        if (withOfflineCopy) out[f + "/offline/library.json"] = "{\"tree\":1}";
        return out;
    }

private Q_SLOTS:
    void init()
    {
        data = std::make_unique<QTemporaryDir>();
        folders = std::make_unique<AppFolders>(data->path());
        session.userId = QStringLiteral("u1");
        address = QStringLiteral("https://home.example/music");
        storage = std::make_unique<ServerStorage>(*folders, session, [this] { return address; });
    }
    void cleanup() { storage.reset(); }

    // One address in its normal form: the scheme and host in lower case, the scheme's own port
    // dropped, doubled and trailing slashes gone; what could name another server stays.
    void normalisedAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("normal");
        QTest::newRow("already normal") << "https://home.example/music"
                                        << "https://home.example/music";
        QTest::newRow("upper-case scheme and host") << "HTTPS://Home.EXAMPLE/music"
                                                    << "https://home.example/music";
        QTest::newRow("path case stays") << "https://home.example/Music"
                                         << "https://home.example/Music";
        QTest::newRow("https port") << "https://home.example:443/music"
                                    << "https://home.example/music";
        QTest::newRow("http port") << "http://home.example:80"
                                   << "http://home.example";
        QTest::newRow("another port stays") << "http://home.example:4533"
                                            << "http://home.example:4533";
        QTest::newRow("https on port 80 stays") << "https://home.example:80"
                                                << "https://home.example:80";
        QTest::newRow("trailing slash") << "https://home.example/music/"
                                        << "https://home.example/music";
        QTest::newRow("root slash") << "https://home.example/"
                                    << "https://home.example";
        QTest::newRow("doubled slashes") << "https://home.example//music///lib//"
                                         << "https://home.example/music/lib";
        QTest::newRow("blanks around") << "  https://home.example/music \n"
                                       << "https://home.example/music";
        QTest::newRow("user information dropped") << "https://me:secret@home.example/music"
                                                  << "https://home.example/music";
        QTest::newRow("IPv6 host") << "http://[::1]:4533/"
                                   << "http://[::1]:4533";
        QTest::newRow("not an address") << " home "
                                        << "home";
    }
    void normalisedAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, normal);
        QCOMPARE(ServerStorageKey::normalisedAddress(address), normal);
        QCOMPARE(ServerStorageKey::of(address, "u1"), ServerStorageKey::of(normal, "u1"));
    }

    // A key is 32 hex digits; another address, user or scheme gives another key.
    void keys()
    {
        const ServerStorageKey key = ServerStorageKey::of("https://home.example/music", "u1");
        QCOMPARE(key.text().size(), 32);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(key.text()).hasMatch());
        QCOMPARE(key.text(), sha256Hex("https://home.example/music\nu1").left(32));
        QVERIFY(!(key == ServerStorageKey::of("https://home.example/music", "u2")));
        QVERIFY(!(key == ServerStorageKey::of("http://home.example/music", "u1")));
        QVERIFY(!(key == ServerStorageKey::of("https://home.example/other", "u1")));
    }

    // The folders follow the stored address and the logged-in user at each call; `changed`
    // comes at a refresh only when they name another folder. Without a user or an address
    // there is none.
    void currentFolderFollowsTheServer()
    {
        QSignalSpy changed(storage.get(), &ServerStorage::changed);
        const QString first = folderOf("u1");
        QCOMPARE(storage->folder(), first);
        QCOMPARE(storage->downloadDirectory(), first + "/downloaded");
        QCOMPARE(storage->downloadIndexFile(), first + "/download-index.json");
        QCOMPARE(storage->offlineDirectory(), first + "/offline");
        QCOMPARE(storage->songFilePath(RemoteFile("7", "flac")), first + "/downloaded/7.flac");
        QCOMPARE(storage->songFilePath(RemoteFile("../7", "flac")), QString());
        storage->refresh();
        QCOMPARE(changed.size(), 0);

        address = QStringLiteral("HTTPS://home.example:443/music/"); // the same server
        storage->refresh();
        QCOMPARE(changed.size(), 0);
        session.userId = QStringLiteral("u2");
        QCOMPARE(storage->folder(), folderOf("u2")); // read at the call, before any refresh
        storage->refresh();
        QCOMPARE(changed.size(), 1);
        session.userId.reset();
        QCOMPARE(storage->folder(), QString());
        QCOMPARE(storage->songFilePath(RemoteFile("7", "flac")), QString());
        storage->refresh();
        QCOMPARE(changed.size(), 2);
        session.userId = QStringLiteral("u1");
        address.clear();
        QCOMPARE(storage->folder(), QString());
        QVERIFY(!QDir(root() + "/servers").exists()); // asking touches nothing
    }

    // The layout of earlier versions moves once to the stored address: to its user's folder, or,
    // when nobody is logged in, to the address's own folder, which the first log-in there takes
    // over. Without an address nothing moves. Nothing is lost but the offline copies of no known
    // server, and a second run changes nothing. The downloads are then found where they were.
    void earlierLayoutMovesOnce_data()
    {
        QTest::addColumn<QString>("user"); // empty: nobody logged in
        QTest::addColumn<bool>("withAddress");
        QTest::newRow("logged in") << "u1" << true;
        QTest::newRow("logged out") << "" << true;
        QTest::newRow("no address") << "u1" << false;
    }
    void earlierLayoutMovesOnce()
    {
        QFETCH(QString, user);
        QFETCH(bool, withAddress);
        writeEarlierLayout();
        const QMap<QString, QByteArray> before = filesBelow(root());
        if (!user.isEmpty()) session.userId = user;
        else session.userId.reset();
        if (!withAddress) address.clear();
        storage->refresh(); // (as at a start in that state)
        storage->moveEarlierLayout();

        if (!withAddress) {
            QCOMPARE(filesBelow(root()), before);
            return;
        }
        QCOMPARE(filesBelow(root()), movedInto(folderOf(user), !user.isEmpty()));
        const QStringList left = QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(left, (QStringList{"default-cover.png", "servers"}));
        storage->moveEarlierLayout(); // a second run
        QCOMPARE(filesBelow(root()), movedInto(folderOf(user), !user.isEmpty()));

        if (user.isEmpty()) {
            // The first log-in at the address takes the files over.
            QSignalSpy changed(storage.get(), &ServerStorage::changed);
            session.userId = QStringLiteral("u1");
            storage->refresh();
            QCOMPARE(changed.size(), 1);
            QCOMPARE(filesBelow(root()), movedInto(folderOf("u1"), false));
        }
        HttpClient http;
        DownloadRepository repository(http);
        DownloadService downloads(repository, *storage);
        QVERIFY(downloads.isOnDisk(RemoteFile("1", "flac")));
        const QList<DownloadService::StoredFile> stored = downloads.storedFiles();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].title, QString("One"));
        QCOMPARE(stored[1].title, QString("2.mp3"));
    }

    // A name already taken in the server's folder is not overwritten: that file stays in the
    // old folder, the rest moves, and the next start tries again and changes nothing.
    void takenNamesAreKept()
    {
        writeEarlierLayout();
        QVERIFY(write(folderOf("u1") + "/downloaded/1.flac", "newer song one"));
        storage->moveEarlierLayout();
        QMap<QString, QByteArray> expected = movedInto(folderOf("u1"), true);
        const QString f = folderOf("u1").mid(root().size());
        expected[f + "/downloaded/1.flac"] = "newer song one";
        expected["/downloaded/1.flac"] = "song one";
        QCOMPARE(filesBelow(root()), expected);
        storage->moveEarlierLayout();
        QCOMPARE(filesBelow(root()), expected);
    }
};

QTEST_GUILESS_MAIN(TestServerStorage)
#include "tst_server_storage.moc"
