// Library edits under load: fifty edits of playlists and folders fired as fast as a user can
// click, none awaited before the next, against the real demo server. However the answers and
// the refetches overlap, the library holder must end showing exactly the server's tree.
#include "model/playlist.h"
#include "model/playlist_folder.h"
#include "service/api/playlists/playlists_api.h"
#include "service/api/playlists/playlists_cubit.h"
#include "service/api/playlists/playlists_repository.h"
#include "service/http/http_client.h"
#include "test_session.h"
#include "test_support.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

namespace {

// Every folder and playlist id below and including `folder`.
void collect(const PlaylistFolderPtr& folder, QStringList& folders, QStringList& playlists, bool withRoot)
{
    if (withRoot) folders << folder->id;
    for (const auto& p : folder->playlists) playlists << p->id;
    for (const auto& f : folder->folders) collect(f, folders, playlists, true);
}

QByteArray canonical(const PlaylistFolderPtr& root) { return QByteArray::fromStdString(root->toJson().dump()); }

// Every folder's and playlist's name below `folder`, and the playlists' ids.
void collectNames(const PlaylistFolderPtr& folder, QStringList& names, QStringList& playlistIds)
{
    for (const auto& p : folder->playlists) {
        names << p->name;
        playlistIds << p->id;
    }
    for (const auto& f : folder->folders) {
        names << f->name;
        collectNames(f, names, playlistIds);
    }
}

// One edit of the batch: what it was, on what, and with what name or song.
struct Edit {
    QString kind;
    QString target; // the item edited, or the parent of a new one
    QString name; // a new item's name, or the song added
};

} // namespace

class TestEditsUnderLoad : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    QProcess m_server;
    QString m_baseUrl;
    QByteArray m_token;
    TestSession m_session;
    std::unique_ptr<HttpClient> m_http;

    // The song ids in a playlist on the server, or nullopt when it has none by that id.
    std::optional<QStringList> serverSongs(const QString& playlistId)
    {
        const HttpResult r = await(m_http->get(QStringLiteral("/api/users/") + *m_session.userId +
                                               QStringLiteral("/playlists/") + playlistId));
        if (!r.ok()) return std::nullopt;
        QStringList ids;
        for (const auto& s :
             nlohmann::json::parse(r.response().body.toStdString()).value("Songs", nlohmann::json::array()))
            ids << QString::fromStdString(s.at("ID").get<std::string>());
        return ids;
    }

    // The server's own tree, fetched directly, in the client's record form.
    PlaylistFolderPtr serverTree()
    {
        const HttpResult r =
            await(m_http->get(QStringLiteral("/api/users/") + *m_session.userId + QStringLiteral("/folders")));
        if (!r.ok()) return nullptr;
        return PlaylistFolder::fromJson(nlohmann::json::parse(r.response().body.toStdString()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        const QString passwordFile = m_data.filePath(QStringLiteral("password"));
        QFile pw(passwordFile);
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write("load-test-pw\n");
        pw.close();
        pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

        const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/corvane-demo-server");
        QVERIFY2(QFile::exists(binary), qPrintable(binary));
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(binary,
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                        m_data.filePath(QStringLiteral("data")), QStringLiteral("--user"), QStringLiteral("loader"),
                        QStringLiteral("--password-file"), passwordFile});
        QVERIFY(m_server.waitForStarted());
        // The first start seeds the catalogue, then prints "listening on URL".
        QByteArray line;
        while (!line.contains('\n')) {
            QVERIFY2(m_server.waitForReadyRead(120000), "the demo server did not start");
            line += m_server.readAllStandardOutput();
        }
        QVERIFY2(line.startsWith("listening on "), line.constData());
        m_baseUrl = QString::fromUtf8(line.mid(13).trimmed());

        m_http = std::make_unique<HttpClient>();
        QVERIFY(m_http->setBaseUrl(m_baseUrl));
        nlohmann::ordered_json credentials;
        credentials["username"] = "loader";
        credentials["password"] = "load-test-pw";
        const HttpResult login = await(m_http->post(QStringLiteral("/api/users/login"), credentials));
        QVERIFY(login.ok());
        const auto answer = nlohmann::json::parse(login.response().body.toStdString());
        m_token = QByteArray::fromStdString(answer.at("token").get<std::string>());
        m_session.userId = QString::fromStdString(answer.at("id").get<std::string>());
        const QByteArray token = m_token;
        m_http->setRequestRule([token](RequestOptions& options) {
            options.setHeader("Authorization", "Bearer " + token);
            return true;
        });
    }

    void cleanupTestCase()
    {
        m_http.reset();
        m_server.terminate();
        QVERIFY(m_server.waitForFinished());
    }

    // Two rounds: the first over the starter library plus a few items made for it, the second
    // over whatever the first left behind.
    void fiftyEditsAtOnce_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("round 1") << quint32(7);
        QTest::newRow("round 2") << quint32(1234);
    }

    void fiftyEditsAtOnce()
    {
        QFETCH(quint32, seed);
        PlaylistsApi api(*m_http);
        PlaylistsRepository repository(api, m_session);
        PlaylistsCubit cubit(repository);

        // Enough items to work on: a few folders and playlists, made one at a time.
        await(cubit.fetchPlaylistsTask());
        QVERIFY(cubit.is<PlaylistsLoaded>());
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(await(cubit.createFolderTask(QStringLiteral("Setup folder %1").arg(i))), std::nullopt);
            QCOMPARE(await(cubit.createPlaylistTask(QStringLiteral("Setup list %1").arg(i))), std::nullopt);
        }
        const PlaylistFolderPtr start = cubit.as<PlaylistsLoaded>()->rootFolder;
        QStringList folders, playlists;
        collect(start, folders, playlists, false);
        const QString rootId = start->id;
        QVERIFY(folders.size() >= 4);
        QVERIFY(playlists.size() >= 4);
        const HttpResult found =
            await(m_http->get(QStringLiteral("/api/songs/search"), {{QStringLiteral("q"), QStringLiteral("a")}}));
        QVERIFY(found.ok());
        QStringList songs;
        for (const auto& s : nlohmann::json::parse(found.response().body.toStdString()))
            songs << QString::fromStdString(s.at("ID").get<std::string>());
        QVERIFY(!songs.isEmpty());

        // Fifty edits in one go: creating, renaming, moving, deleting and adding songs, some
        // of them bound to fail (an item deleted by an earlier click, a folder moved below
        // itself). None is awaited before the next is sent.
        QRandomGenerator random(seed);
        const auto pick = [&random](const QStringList& from) {
            return from.at(int(random.bounded(quint32(from.size()))));
        };
        std::vector<QCoro::Task<PlaylistsCubit::EditResult>> edits;
        QList<Edit> sent;
        for (int i = 0; i < 50; ++i) {
            const QString name = QStringLiteral("Edit %1").arg(i);
            const QString folder = pick(folders);
            const QString parent = random.bounded(3) == 0 ? rootId : folder;
            switch (random.bounded(10)) {
            case 0:
                edits.push_back(cubit.createPlaylistTask(name, parent));
                sent << Edit{"create playlist", parent, name};
                break;
            case 1:
                edits.push_back(cubit.createFolderTask(name, parent));
                sent << Edit{"create folder", parent, name};
                break;
            case 2: {
                const QString playlist = pick(playlists);
                edits.push_back(cubit.renamePlaylistTask(playlist, name));
                sent << Edit{"rename playlist", playlist, name};
                break;
            }
            case 3:
                edits.push_back(cubit.renameFolderTask(folder, name));
                sent << Edit{"rename folder", folder, name};
                break;
            case 4: {
                const QString playlist = pick(playlists);
                edits.push_back(cubit.movePlaylistTask(playlist, parent));
                sent << Edit{"move playlist", playlist, parent};
                break;
            }
            case 5: {
                const QString into = pick(folders);
                edits.push_back(cubit.moveFolderTask(folder, into));
                sent << Edit{"move folder", folder, into};
                break;
            }
            case 6: {
                const QString playlist = pick(playlists);
                edits.push_back(cubit.deletePlaylistTask(playlist));
                sent << Edit{"delete playlist", playlist, {}};
                break;
            }
            case 7:
                edits.push_back(cubit.deleteFolderTask(folder));
                sent << Edit{"delete folder", folder, {}};
                break;
            case 8:
            case 9: {
                const QString playlist = pick(playlists);
                const QString song = pick(songs);
                edits.push_back(cubit.addSongToPlaylistTask(playlist, song));
                sent << Edit{"add song", playlist, song};
                break;
            }
            }
        }
        QList<bool> refused;
        for (auto& edit : edits) refused << bool(await(std::move(edit)));
        qInfo().noquote() << "edits:" << sent.size()
                          << "failed (as a server would refuse them):" << refused.count(true);

        QVERIFY2(cubit.is<PlaylistsLoaded>(), qPrintable(cubit.kind()));
        const PlaylistFolderPtr server = serverTree();
        QVERIFY(server);
        QCOMPARE(canonical(cubit.as<PlaylistsLoaded>()->rootFolder), canonical(server));

        // The edits that were not refused reached the server. Deletions, moves and renames in
        // the batch act only on items that were there before it, so a new item can only be
        // gone with a folder deleted around it, and a new item at the top can be neither
        // refused nor gone.
        QStringList names, serverPlaylists;
        collectNames(server, names, serverPlaylists);
        bool folderDeleted = false;
        for (qsizetype i = 0; i < sent.size(); ++i)
            if (sent[i].kind == QLatin1String("delete folder") && !refused[i]) folderDeleted = true;
        int checkedAtTop = 0;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            const Edit& e = sent[i];
            const QString what = e.kind + QLatin1Char(' ') + e.name;
            if (e.kind.startsWith(QLatin1String("create"))) {
                if (e.target == rootId) {
                    ++checkedAtTop;
                    QVERIFY2(!refused[i], qPrintable(what + QStringLiteral(" at the top was refused")));
                }
                if (!refused[i] && (e.target == rootId || !folderDeleted))
                    QVERIFY2(names.contains(e.name), qPrintable(what + QStringLiteral(" is not on the server")));
            } else if (e.kind == QLatin1String("add song") && !refused[i] && serverPlaylists.contains(e.target)) {
                const std::optional<QStringList> held = serverSongs(e.target);
                QVERIFY2(held && held->contains(e.name), qPrintable(what + QStringLiteral(" is not in its playlist")));
            }
        }
        QVERIFY2(checkedAtTop > 0, "the batch made nothing at the top");
    }
};

QTEST_GUILESS_MAIN(TestEditsUnderLoad)
#include "tst_edits_under_load.moc"
