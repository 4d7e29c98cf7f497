// The client against a hostile Subsonic-compatible server: every request the program sends to
// such a server, answered with each broken answer of the hostile-server table and with the
// faults only a Subsonic server makes (a failure without its error, an unknown error code, an
// envelope that is not an object, XML where JSON was asked for, ids as numbers, a file suffix
// that is empty, a path or very long). Each request runs through its real state holder over a
// loopback server; each must end in its error state with a message or in the right success
// state, never stay loading, and write nothing it should not: no file, no offline copy, no
// cover, no kind of server kept.
//
// A new API method joins the table with one row of kEndpoints: its method, a good answer, what
// of the answer it reads, and the state holder that sends it.
#include "app_context.h"
#include "model/playlist.h"
#include "model/playlist_folder.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/api/auth/subsonic_auth_api.h"
#include "service/api/download/download_repository.h"
#include "service/api/playlist/playlist_cubit.h"
#include "service/api/playlist/playlist_repository.h"
#include "service/api/playlist/subsonic_playlist_api.h"
#include "service/api/playlists/offline_library.h"
#include "service/api/playlists/playlists_cubit.h"
#include "service/api/playlists/playlists_repository.h"
#include "service/api/playlists/subsonic_playlists_api.h"
#include "service/api/search/search_cubit.h"
#include "service/api/search/search_repository.h"
#include "service/api/server_paths.h"
#include "service/api/songs/subsonic_songs_api.h"
#include "service/api/status/server_kind.h"
#include "service/api/status/server_probe.h"
#include "service/api/status/server_status_api.h"
#include "service/api/status/server_status_cubit.h"
#include "service/api/status/subsonic_status_api.h"
#include "service/api/subsonic/subsonic_catalogue_api.h"
#include "service/library/catalogue_actions.h"
#include "service/library/catalogue_pages.h"
#include "service/library/catalogue_repository.h"
#include "service/library/library_database.h"
#include "service/plays/subsonic_plays.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"

#include "hostile_server.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

using hostile::Expected;
using hostile::Fault;
using hostile::Outcome;
using Reply = TestHttpServer::Reply;

namespace {

// The faults only a Subsonic server makes (None: one of the shared faults, or the good answer).
enum class Own {
    None,
    GoodAnswer,
    FailedWithoutError,
    UnknownErrorCode,
    EnvelopeNotObject,
    Xml,
    NumericIds,
    EmptySuffix,
    PathSuffix,
    LongSuffix,
};

// A column of the table: a shared fault, or one of the Subsonic kind's own.
struct Column {
    Fault fault = Fault::WrongTypes;
    Own own = Own::None;
    QString name;
};

QList<Column> columns()
{
    QList<Column> list{{Fault::WrongTypes, Own::GoodAnswer, QStringLiteral("good answer")}};
    for (const auto& f : hostile::faults()) list.append({f.fault, Own::None, QString::fromLatin1(f.name)});
    const std::pair<Own, const char*> own[] = {
        {Own::FailedWithoutError, "failed without error"},
        {Own::UnknownErrorCode, "unknown error code"},
        {Own::EnvelopeNotObject, "envelope not an object"},
        {Own::Xml, "XML"},
        {Own::NumericIds, "ids as numbers"},
        {Own::EmptySuffix, "empty suffix"},
        {Own::PathSuffix, "path suffix"},
        {Own::LongSuffix, "long suffix"},
    };
    for (const auto& [o, name] : own) list.append({Fault::WrongTypes, o, QString::fromLatin1(name)});
    return list;
}

// What of its answer a request reads, which decides how each fault must end.
enum class Reads {
    Records, // the records in the envelope (a broken record is an error)
    Status, // the envelope's status only (an edit, a signed ping)
    Description, // the unsigned ping: the API version, from an answer ok or failed
    Optional, // nothing that can fail the holder (the OpenSubsonic extensions)
    File, // a song file: any bytes, unless it is a Subsonic error document
    Image, // a cover
};

const QByteArray kApiVersion = "1.16.1";
const QString kPassword = QStringLiteral("pw-hostile");
// Ids are digits as text, as most servers send them; "ids as numbers" sends them as numbers.
// The last ones are beyond what a double holds exactly and at the top of 64 bits.
// (Plain strings where a raw one would hold unbalanced braces: moc reads raw strings as code.)
const QByteArray kSongs =
    R"({"id":"201","title":"NAME","artist":"Artist","album":"Album","coverArt":"301","suffix":"flac"},{"id":"9007199254740993","title":"Two","suffix":"mp3"})";

QByteArray envelope(const QByteArray& members, const QByteArray& status = "ok")
{
    return "{\"subsonic-response\":{\"status\":\"" + status + "\",\"version\":\"" + kApiVersion + '"' +
        (members.isEmpty() ? QByteArray() : ',' + members) + "}}";
}

// What an OpenSubsonic server adds to every answer.
const QByteArray kOpen = R"("openSubsonic":true,"type":"NAME","serverVersion":"0.9.1")";

struct SubsonicRig;
using Run = Outcome (*)(SubsonicRig&);

// One request of the client to a Subsonic server.
struct Endpoint {
    const char* name;
    const char* method; // the API method whose answer breaks
    QByteArray good; // a good answer ("NAME" is where invalid UTF-8 goes)
    Reads reads;
    Run run; // the state holder that sends it
    bool emptyWhenMissing = false; // a missing list is an empty one, not a fault
};

QByteArray goodBody(const Endpoint& e) { return e.reads == Reads::Image ? hostile::jpeg() : e.good; }

QString pathOf(const char* method) { return QStringLiteral("/rest/%1.view").arg(QLatin1String(method)); }

// The JSON faults break what the envelope holds and keep its status, so that the readers of the
// content meet them.
nlohmann::json insideEnvelope(const nlohmann::json& good, const hostile::JsonChange& change)
{
    nlohmann::json out = good;
    for (auto& [key, value] : out["subsonic-response"].items())
        if (key != "status") value = change(value);
    return out;
}

bool isIdMember(const std::string& key)
{
    return key == "id" || key == "coverArt" || (key.size() > 2 && key.compare(key.size() - 2, 2, "Id") == 0);
}

// Every id that is digits as text, as a number.
nlohmann::json numericIds(const nlohmann::json& j)
{
    nlohmann::json out = j;
    if (j.is_object()) {
        for (auto& [key, value] : out.items()) {
            const bool digits = value.is_string() && !value.get<std::string>().empty() &&
                value.get<std::string>().find_first_not_of("0123456789") == std::string::npos;
            value = isIdMember(key) && digits ? nlohmann::json::parse(value.get<std::string>()) : numericIds(value);
        }
    } else if (j.is_array()) {
        for (auto& element : out) element = numericIds(element);
    }
    return out;
}

nlohmann::json withSuffix(const nlohmann::json& j, const std::string& suffix)
{
    nlohmann::json out = j;
    if (j.is_structured())
        for (auto& [key, value] : out.items())
            value = key == "suffix" ? nlohmann::json(suffix) : withSuffix(value, suffix);
    return out;
}

// The shortest way out of the download folder and into the test's own folder.
const std::string kPathSuffix = "../../../escaped";

bool applies(const Endpoint& e, const Column& c)
{
    const bool file = e.reads == Reads::File || e.reads == Reads::Image;
    switch (c.own) {
    case Own::None:
        if (e.reads == Reads::File) return !hostile::isDataFault(c.fault);
        if (e.reads == Reads::Image) return !hostile::isDataFault(c.fault) || c.fault == Fault::NotJson;
        return true;
    case Own::GoodAnswer:
    case Own::FailedWithoutError:
    case Own::UnknownErrorCode:
    case Own::EnvelopeNotObject:
    case Own::Xml: return true;
    case Own::NumericIds: return !file && e.good.contains(R"("id")");
    case Own::EmptySuffix:
    case Own::PathSuffix:
    case Own::LongSuffix: return !file && e.good.contains(R"("suffix")");
    }
    return false;
}

Reply faultReply(const Endpoint& e, const Column& c, const QString& baseUrl)
{
    const bool file = e.reads == Reads::File || e.reads == Reads::Image;
    const auto json = [&] { return nlohmann::json::parse(e.good.toStdString()); };
    const auto reply = [](const nlohmann::json& j) { return Reply::json(QByteArray::fromStdString(j.dump())); };
    switch (c.own) {
    case Own::None: {
        Reply r = hostile::faultReply(c.fault, goodBody(e), 200, baseUrl + pathOf(e.method),
                                      file ? hostile::JsonFaultPlace() : hostile::JsonFaultPlace(insideEnvelope));
        // A file comes labelled as one: an answer labelled as a document is an error document.
        if (file && r.status == 200 && !r.headers.isEmpty())
            r.headers = {{"Content-Type", e.reads == Reads::File ? "audio/flac" : "image/jpeg"}};
        return r;
    }
    case Own::GoodAnswer: return file ? Reply::text(goodBody(e)) : Reply::json(e.good);
    case Own::FailedWithoutError: return Reply::json(envelope({}, "failed"));
    case Own::UnknownErrorCode: return Reply::json(envelope(R"("error":{"code":99,"message":"strange"})", "failed"));
    case Own::EnvelopeNotObject: return Reply::json(R"({"subsonic-response":["ok"]})");
    case Own::Xml: {
        // A refused file in XML, or an answer to anything else in XML: ok, yet unreadable.
        Reply r = Reply::text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<subsonic-response xmlns=\"http:/"
                              "/subsonic.org/restapi\" status=\"" +
                              QByteArray(file ? "failed" : "ok") + "\" version=\"" + kApiVersion + "\">" +
                              QByteArray(file ? "<error code=\"70\" message=\"Song not found\"/>" : "") +
                              "</subsonic-response>");
        r.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
        return r;
    }
    case Own::NumericIds: return reply(numericIds(json()));
    case Own::EmptySuffix: return reply(withSuffix(json(), ""));
    case Own::PathSuffix: return reply(withSuffix(json(), kPathSuffix));
    case Own::LongSuffix: return reply(withSuffix(json(), std::string(4096, 'x')));
    }
    return {};
}

Expected expectedOutcome(const Endpoint& e, const Column& c)
{
    const Expected ok{true, {}};
    // A holder whose error state keeps no reason.
    const bool silentError = e.reads == Reads::Description;
    const auto error = [&](const QString& phrase) { return Expected{false, silentError ? QString() : phrase}; };
    if (e.reads == Reads::Optional) return ok;
    switch (c.own) {
    case Own::GoodAnswer:
    case Own::NumericIds:
    case Own::EmptySuffix:
    case Own::PathSuffix:
    case Own::LongSuffix: return ok;
    case Own::FailedWithoutError:
    case Own::UnknownErrorCode:
        // The unsigned ping is refused by every server: its version is what counts.
        if (e.reads == Reads::Description) return ok;
        return error(c.own == Own::UnknownErrorCode ? QStringLiteral("code 99") : QStringLiteral("without saying why"));
    case Own::EnvelopeNotObject: return error(QStringLiteral("could not be read"));
    case Own::Xml: return error(QStringLiteral("XML"));
    case Own::None: break;
    }
    const Fault f = c.fault;
    if (e.reads == Reads::File && (f == Fault::Huge100MB || f == Fault::Announced100MB)) return ok; // not capped
    if (f == Fault::WrongTypes || f == Fault::MissingMembers || f == Fault::SwappedContainer) {
        if (e.reads == Reads::Status) return ok; // the status is kept
        if (e.reads == Reads::Description && f == Fault::MissingMembers) return ok; // no object to empty
        if (e.emptyWhenMissing && f == Fault::MissingMembers) return ok;
    }
    return error(hostile::failurePhrase(f));
}

// The objects of the program a Subsonic request goes through, built as the composition root
// builds them: the kind kept with the address, the offline copy of the library.
struct SubsonicRig : hostile::Rig {
    bool extensionsWell = true; // whether the OpenSubsonic extensions are answered well
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SettingsRepository> settings;
    std::unique_ptr<ServerKindStore> kinds;
    std::unique_ptr<SubsonicPaths> paths;
    std::unique_ptr<OfflineLibrary> offline;
    using Snapshot = QMap<QString, QByteArray>; // file below the support folder -> digest
    Snapshot before;

    QString prefsPath() const { return dir.filePath(QStringLiteral("settings.ini")); }

    void prepare(bool kindKnown)
    {
        prefs = Preferences::open(prefsPath());
        settings = std::make_unique<SettingsRepository>(*prefs);
        await(settings->setServerURL(server.baseUrl()));
        kinds = std::make_unique<ServerKindStore>(*settings);
        if (kindKnown) {
            ServerDescription subsonic;
            subsonic.kind = ServerKind::Subsonic;
            subsonic.apiVersion = QString::fromLatin1(kApiVersion);
            await(kinds->keep(server.baseUrl(), subsonic));
        }
        paths = std::make_unique<SubsonicPaths>(*kinds);
        offline = std::make_unique<OfflineLibrary>(storage);
        arm();
    }

    Snapshot snapshot()
    {
        offline->finishWrites();
        Snapshot files;
        for (const QString& path : hostile::filesBelow(supportPath())) {
            QFile file(supportPath() + path);
            files[path] = file.open(QIODevice::ReadOnly)
                ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                : QByteArray("unreadable");
        }
        return files;
    }
    // From here on the fault answers; what is on disk now is what a failure must leave.
    void arm()
    {
        before = snapshot();
        armed = true;
    }
};

QString written(const nlohmann::ordered_json& j) { return QString::fromStdString(j.dump()); }

QString written(const QList<SongPtr>& songs)
{
    QStringList out;
    for (const SongPtr& song : songs)
        out << QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(song->toVariant())).toJson());
    return out.join(QLatin1Char('\n'));
}

// Each song's file fetched as the player fetches it: a usable name lands in the download folder
// and nowhere else; any other is refused with a message and writes nothing at all, inside the
// test's folder or out of it.
void fetchFiles(SubsonicRig& rig, const QList<SongPtr>& songs, Outcome& out)
{
    rig.offline->finishWrites(); // (the copy of what was just shown)
    DownloadRepository repository(rig.http, *rig.paths);
    const QString downloads = QDir(rig.storage.downloadDirectory()).absolutePath();
    for (const SongPtr& song : songs) {
        for (const RemoteFilePtr& file : song->songFiles) {
            const QStringList before = hostile::filesBelow(rig.dir.path());
            const Outcome got = hostile::songDownload(repository, rig.storage, file);
            QStringList added = hostile::filesBelow(rig.dir.path());
            for (const QString& path : before) added.removeOne(path);
            const bool usable = file->hasSafeLocalName() && file->fileName().toUtf8().size() <= 255;
            const bool landed = added.size() == 1 &&
                QFileInfo(rig.dir.path() + added.first()).absolutePath() == downloads &&
                QFileInfo(rig.dir.path() + added.first()).absoluteFilePath() == rig.storage.songFilePath(*file);
            const bool right =
                usable ? got.success && landed : !got.success && !got.message.isEmpty() && added.isEmpty();
            if (!right) {
                out.success = false;
                out.kind += QStringLiteral(" fetching %1 gave %2 (%3) writing %4")
                                .arg(file->fileName().left(40), got.kind, got.message, added.join(QLatin1Char(',')));
            }
            QDir(downloads).removeRecursively();
        }
    }
}

Outcome serverInformation(SubsonicRig& rig)
{
    ServerStatusApi corvane(rig.http);
    SubsonicStatusApi subsonic(rig.http);
    ServerProbe probe(corvane, subsonic, *rig.kinds);
    ServerStatusCubit cubit(corvane, probe);
    await(cubit.getServerInfoTask());
    Outcome out{cubit.kind(), cubit.is<ServerStatusError>() ? QStringLiteral("(no message)") : QString(),
                cubit.is<ServerStatusLoaded>()};
    const std::optional<ServerDescription> kept = rig.kinds->known();
    if (!out.success && kept) out.kind += QStringLiteral(" keeping a kind");
    if (out.success) {
        if (!kept || kept->kind != ServerKind::Subsonic) {
            out.success = false;
            out.kind += QStringLiteral(" keeping no Subsonic kind");
        } else if (kept->apiKeyAuthentication && !rig.extensionsWell) {
            // Only the good list of extensions announces API keys.
            out.success = false;
            out.kind += QStringLiteral(" taking a broken answer for API keys");
        }
        out.detail = cubit.fields().version.value_or(QString());
    }
    return out;
}

Outcome logIn(SubsonicRig& rig)
{
    SubsonicAuthApi api(rig.http, *rig.kinds);
    return hostile::logIn(rig, *rig.prefs, rig.prefsPath(), *rig.settings, api, rig.kinds.get(),
                          {kPassword, QString::fromLatin1(kPassword.toUtf8().toHex())});
}

Outcome library(SubsonicRig& rig)
{
    SubsonicPlaylistsApi api(rig.http, *rig.kinds);
    PlaylistsRepository repository(api, rig.session, rig.offline.get());
    PlaylistsCubit cubit(repository);
    await(cubit.fetchPlaylistsTask());
    Outcome out = hostile::outcomeOf<PlaylistsLoaded, PlaylistsError>(cubit);
    if (const auto* loaded = cubit.as<PlaylistsLoaded>()) out.detail = written(loaded->rootFolder->toJson());
    return out;
}

Outcome playlist(SubsonicRig& rig)
{
    SubsonicPlaylistApi api(rig.http, *rig.kinds);
    PlaylistRepository repository(api, rig.session, rig.offline.get());
    PlaylistCubit cubit(repository, QStringLiteral("101"));
    await(cubit.fetchPlaylistContentsTask(QStringLiteral("101")));
    Outcome out = hostile::outcomeOf<PlaylistLoaded, PlaylistError>(cubit);
    if (const auto* loaded = cubit.as<PlaylistLoaded>()) {
        out.detail = written(loaded->playlist->toJson());
        fetchFiles(rig, loaded->playlist->songs, out);
    }
    return out;
}

Outcome search(SubsonicRig& rig)
{
    SubsonicSongsApi api(rig.http, *rig.kinds);
    SearchRepository repository(api);
    SearchCubit cubit(repository);
    await(cubit.searchSongs(QStringLiteral("mix")));
    Outcome out = hostile::outcomeOf<SearchLoaded, SearchError>(cubit);
    if (const auto* loaded = cubit.as<SearchLoaded>()) {
        out.detail = written(loaded->songs);
        fetchFiles(rig, loaded->songs, out);
    }
    return out;
}

// A library edit, from a loaded library: a failure leaves the shown tree the very same object.
template <typename Change>
Outcome edit(SubsonicRig& rig, Change change)
{
    SubsonicPlaylistsApi api(rig.http, *rig.kinds);
    PlaylistsRepository repository(api, rig.session, rig.offline.get());
    PlaylistsCubit cubit(repository);
    rig.armed = false;
    await(cubit.fetchPlaylistsTask());
    if (!cubit.is<PlaylistsLoaded>()) return {cubit.kind(), QStringLiteral("the library did not load"), false};
    const PlaylistFolderPtr before = cubit.as<PlaylistsLoaded>()->rootFolder;
    rig.arm();
    const PlaylistsCubit::EditResult result = await(change(cubit));
    Outcome out{cubit.kind(), result.value_or(QString()), !result.has_value()};
    if (result && (!cubit.is<PlaylistsLoaded>() || cubit.as<PlaylistsLoaded>()->rootFolder != before))
        out.kind = QStringLiteral("changed to ") + cubit.kind();
    return out;
}

Outcome songDownload(SubsonicRig& rig)
{
    DownloadRepository repository(rig.http, *rig.paths);
    const auto file = std::make_shared<const RemoteFile>(QStringLiteral("201"), QStringLiteral("flac"));
    Outcome out = hostile::songDownload(repository, rig.storage, file);
    if (out.success && !QFileInfo(rig.storage.songFilePath(*file)).isFile()) {
        out.success = false;
        out.kind += QStringLiteral(" without the file");
    }
    return out;
}

Outcome cover(SubsonicRig& rig)
{
    ArtworkRepository repository(rig.http, *rig.paths, rig.storage);
    return hostile::artwork(repository, QStringLiteral("301"));
}

// The catalogue of the server kept in a local library outside the support folder (so that a
// failure that wrote nothing there is seen), as the composition root builds it.
struct Catalogue {
    SubsonicCatalogueApi api;
    LibraryDatabase database;
    CatalogueRepository repository;

    explicit Catalogue(SubsonicRig& rig)
        : api(rig.http, *rig.kinds),
          repository(api, database, [path = rig.dir.filePath(QStringLiteral("library.sqlite"))] { return path; })
    {
    }
};

// How a Browse page ended, with what it shows written out.
template <typename Page, typename Write>
Outcome browse(SubsonicRig& rig, Page& page, Write write)
{
    Catalogue catalogue(rig);
    page.setRepository(&catalogue.repository);
    await(page.loadTask());
    const bool loaded = page.status() == BrowseStatus::Loaded;
    Outcome out{loaded                                     ? QStringLiteral("BrowseLoaded")
                    : page.status() == BrowseStatus::Error ? QStringLiteral("BrowseError")
                                                           : QStringLiteral("BrowseLoading"),
                page.status() == BrowseStatus::Error ? page.message() : QString(), loaded};
    if (loaded) out.detail = write(page);
    catalogue.database.finishWork();
    return out;
}

QString albumsWritten(const QList<AlbumPtr>& albums)
{
    QStringList out;
    for (const AlbumPtr& a : albums)
        out << QStringList{a->id, a->name, a->artist, a->artistId, a->coverArt, QString::number(a->year)}.join(u'/');
    return out.join(u'\n');
}

QList<SongPtr> songsOf(const QList<TrackPtr>& tracks)
{
    QList<SongPtr> songs;
    for (const TrackPtr& t : tracks) songs.append(t->song);
    return songs;
}

Outcome artists(SubsonicRig& rig)
{
    ArtistsCubit page;
    return browse(rig, page, [](ArtistsCubit& p) {
        QStringList out;
        for (const ArtistPtr& a : p.artists()->artists())
            out << QStringList{a->id, a->name, a->indexLetter, a->coverArt, QString::number(a->albumCount)}.join(u'/');
        return out.join(u'\n');
    });
}

Outcome artist(SubsonicRig& rig)
{
    ArtistCubit page;
    page.setArtistId(QStringLiteral("401"));
    return browse(rig, page, [](ArtistCubit& p) { return p.name() + u'\n' + albumsWritten(p.albums()->albums()); });
}

Outcome album(SubsonicRig& rig)
{
    AlbumCubit page;
    page.setAlbumId(QStringLiteral("501"));
    Outcome out =
        browse(rig, page, [](AlbumCubit& p) { return p.name() + u'\n' + written(songsOf(p.tracks()->tracks())); });
    if (out.success) fetchFiles(rig, songsOf(page.tracks()->tracks()), out);
    return out;
}

Outcome albumList(SubsonicRig& rig)
{
    AlbumListCubit page;
    return browse(rig, page, [](AlbumListCubit& p) { return albumsWritten(p.albums()->albums()); });
}

Outcome genres(SubsonicRig& rig)
{
    GenresCubit page;
    return browse(rig, page, [](GenresCubit& p) { return QString::number(p.genres()->count()); });
}

Outcome favourites(SubsonicRig& rig)
{
    FavouritesCubit page;
    Outcome out = browse(rig, page, [](FavouritesCubit& p) {
        return albumsWritten(p.albums()->albums()) + u'\n' + written(songsOf(p.tracks()->tracks()));
    });
    if (out.success) fetchFiles(rig, songsOf(page.tracks()->tracks()), out);
    return out;
}

// A star, an unstar or a rating: shown at once, taken back with a message when refused.
template <typename Change>
Outcome mark(SubsonicRig& rig, Change change)
{
    Catalogue catalogue(rig);
    CatalogueActions actions(catalogue.repository, *rig.settings);
    QSignalSpy failed(&actions, &CatalogueActions::failed);
    const bool took = await(change(actions));
    Outcome out{took ? QStringLiteral("CatalogueAccepted") : QStringLiteral("CatalogueRefused"),
                failed.isEmpty() ? QString() : failed.first().first().toString(), took};
    const bool shown = actions.isStarred(ItemKind::Song, QStringLiteral("201"), false) ||
        actions.ratingOf(ItemKind::Album, QStringLiteral("501"), 0) == 4;
    if (!took && shown) out.kind += QStringLiteral(" kept");
    catalogue.database.finishWork();
    return out;
}

Outcome randomMix(SubsonicRig& rig)
{
    Catalogue catalogue(rig);
    CatalogueActions actions(catalogue.repository, *rig.settings);
    QSignalSpy failed(&actions, &CatalogueActions::failed);
    const PlaylistRef mix = await(actions.randomMixTask());
    Outcome out{mix.valid() ? QStringLiteral("CatalogueAccepted") : QStringLiteral("CatalogueRefused"),
                failed.isEmpty() ? QString() : failed.first().first().toString(), mix.valid()};
    catalogue.database.finishWork();
    if (mix.valid()) {
        out.detail = written(mix.playlist()->songs);
        fetchFiles(rig, mix.playlist()->songs, out);
    }
    return out;
}

// A play kept while the server was away, then sent: the server's refusal keeps it (its file
// untouched), and only an answer that says ok takes it off the file.
Outcome scrobble(SubsonicRig& rig)
{
    const QString file = rig.supportPath() + QStringLiteral("/plays/server.json");
    Play play;
    play.songId = QStringLiteral("201");
    play.startedAtMs = 1'700'000'000'000;
    rig.armed = false;
    if (!PendingPlays([file] { return file; }).append(play)) return {QStringLiteral("no pending file"), {}, false};
    rig.arm();
    SubsonicPlays plays(rig.http, *rig.kinds, rig.session, *rig.settings, [file] { return file; });
    await(plays.flushTask());
    const bool taken = plays.pendingCount() == 0;
    return {taken ? QStringLiteral("PlaysSent") : QStringLiteral("PlaysPending"), plays.lastError(), taken};
}

const QByteArray kPlaylists =
    envelope(R"("playlists":{"playlist":[{"id":"101","name":"NAME"},{"id":"18446744073709551615","name":"Two"}]})");
const QByteArray kPlaylist = envelope("\"playlist\":{\"id\":\"101\",\"name\":\"NAME\",\"entry\":[" + kSongs + "]}");
const QByteArray kEdited = envelope(kOpen);

const Endpoint kEndpoints[] = {
    {"ping (server information)", "ping", envelope(kOpen), Reads::Description, serverInformation},
    {"getOpenSubsonicExtensions", "getOpenSubsonicExtensions",
     envelope(
         kOpen +
         R"(,"openSubsonicExtensions":[{"name":"apiKeyAuthentication","versions":[1]},{"name":"NAME","versions":[1]}])"),
     Reads::Optional, serverInformation},
    {"ping (log-in)", "ping", envelope(kOpen), Reads::Status, logIn},
    {"getPlaylists", "getPlaylists", kPlaylists, Reads::Records, library, true},
    {"getPlaylist", "getPlaylist", kPlaylist, Reads::Records, playlist},
    {"createPlaylist", "createPlaylist", envelope(kOpen + R"(,"playlist":{"id":"103","name":"New","songCount":0})"),
     Reads::Status,
     [](SubsonicRig& rig) {
         return edit(rig, [](PlaylistsCubit& c) { return c.createPlaylistTask(QStringLiteral("New")); });
     }},
    {"updatePlaylist (rename)", "updatePlaylist", kEdited, Reads::Status,
     [](SubsonicRig& rig) {
         return edit(
             rig, [](PlaylistsCubit& c) { return c.renamePlaylistTask(QStringLiteral("101"), QStringLiteral("New")); });
     }},
    {"updatePlaylist (add song)", "updatePlaylist", kEdited, Reads::Status,
     [](SubsonicRig& rig) {
         return edit(rig, [](PlaylistsCubit& c) {
             return c.addSongToPlaylistTask(QStringLiteral("101"), QStringLiteral("201"));
         });
     }},
    {"getPlaylist (remove song)", "getPlaylist", kPlaylist, Reads::Records,
     [](SubsonicRig& rig) {
         return edit(rig, [](PlaylistsCubit& c) {
             return c.removeSongFromPlaylistTask(QStringLiteral("101"), QStringLiteral("9007199254740993"));
         });
     }},
    {"updatePlaylist (remove song)", "updatePlaylist", kEdited, Reads::Status,
     [](SubsonicRig& rig) {
         return edit(rig, [](PlaylistsCubit& c) {
             return c.removeSongFromPlaylistTask(QStringLiteral("101"), QStringLiteral("201"));
         });
     }},
    {"deletePlaylist", "deletePlaylist", kEdited, Reads::Status,
     [](SubsonicRig& rig) {
         return edit(rig, [](PlaylistsCubit& c) { return c.deletePlaylistTask(QStringLiteral("101")); });
     }},
    {"search3", "search3", envelope("\"searchResult3\":{\"song\":[" + kSongs + "]}"), Reads::Records, search, true},
    {"scrobble", "scrobble", kEdited, Reads::Status, scrobble},
    {"download", "download", QByteArray(64 * 1024, 'a'), Reads::File, songDownload},
    {"getCoverArt", "getCoverArt", {}, Reads::Image, cover}, // (the good answer is a JPEG, made when needed)
    {"getArtists", "getArtists",
     envelope(
         R"("artists":{"ignoredArticles":"The El","index":[{"name":"N","artist":[{"id":"401","name":"NAME","albumCount":2,"coverArt":"ar-401"},{"id":"402","name":"Two"}]}]})"),
     Reads::Records, artists, true},
    {"getArtist", "getArtist",
     envelope(
         R"("artist":{"id":"401","name":"NAME","album":[{"id":"501","name":"Album","artist":"NAME","artistId":"401","year":2001,"songCount":2,"coverArt":"501"}]})"),
     Reads::Records, artist},
    {"getAlbum", "getAlbum",
     envelope("\"album\":{\"id\":\"501\",\"name\":\"NAME\",\"artistId\":\"401\",\"song\":[" + kSongs + "]}"),
     Reads::Records, album},
    {"getAlbumList2", "getAlbumList2",
     envelope(
         R"("albumList2":{"album":[{"id":"501","name":"NAME","artist":"A","artistId":"401"},{"id":"502","name":"Two"}]})"),
     Reads::Records, albumList, true},
    {"getGenres", "getGenres", envelope(R"("genres":{"genre":[{"value":"NAME","songCount":3,"albumCount":1}]})"),
     Reads::Records, genres, true},
    {"getStarred2", "getStarred2",
     envelope("\"starred2\":{\"artist\":[{\"id\":\"401\",\"name\":\"NAME\"}],\"album\":[{\"id\":\"501\","
              "\"name\":\"Album\"}],\"song\":[" +
              kSongs + "]}"),
     Reads::Records, favourites, true},
    {"star", "star", kEdited, Reads::Status,
     [](SubsonicRig& rig) {
         return mark(rig,
                     [](CatalogueActions& a) { return a.setStarredTask(ItemKind::Song, QStringLiteral("201"), true); });
     }},
    {"unstar", "unstar", kEdited, Reads::Status,
     [](SubsonicRig& rig) {
         return mark(
             rig, [](CatalogueActions& a) { return a.setStarredTask(ItemKind::Artist, QStringLiteral("401"), false); });
     }},
    {"setRating", "setRating", kEdited, Reads::Status,
     [](SubsonicRig& rig) {
         return mark(rig,
                     [](CatalogueActions& a) { return a.setRatingTask(ItemKind::Album, QStringLiteral("501"), 4); });
     }},
    {"getRandomSongs", "getRandomSongs", envelope("\"randomSongs\":{\"song\":[" + kSongs + "]}"), Reads::Records,
     randomMix, true},
};

// Every request that is not the one under test gets the good answer of its method; the
// address is no server of Corvane's own kind.
std::optional<Reply> servedWell(const TestHttpServer::Request& r)
{
    for (const Endpoint& e : kEndpoints) {
        if (r.path != pathOf(e.method)) continue;
        return e.reads == Reads::File || e.reads == Reads::Image ? Reply::text(goodBody(e)) : Reply::json(e.good);
    }
    if (r.path == QLatin1String("/api/info")) return Reply::json(R"({"message":"not here"})", 404);
    return std::nullopt;
}

} // namespace

Q_DECLARE_METATYPE(Column)

class TestHostileSubsonic : public QObject {
    Q_OBJECT

    QStringList m_report; // one line per row, printed at the end

    // Runs the endpoint's holder against a server that answers its method with the column's
    // answer. Checks that a failure wrote nothing.
    static Outcome run(const Endpoint& e, const Column& c)
    {
        SubsonicRig rig;
        rig.extensionsWell = c.own == Own::GoodAnswer || std::strcmp(e.method, "getOpenSubsonicExtensions") != 0;
        if (!rig.start(
                pathOf(e.method), [&](const QString& baseUrl) { return faultReply(e, c, baseUrl); }, servedWell))
            return {QStringLiteral("no loopback server"), {}, false};
        // The server information learns the kind; every other request has it kept already.
        rig.prepare(e.run != serverInformation);
        Outcome out = e.run(rig);
        if (!out.success) {
            const SubsonicRig::Snapshot after = rig.snapshot();
            if (after != rig.before) out.kind += QStringLiteral(" writing ") + after.keys().join(QLatin1Char(','));
        }
        return out;
    }

private Q_SLOTS:
    void hostileAnswers_data()
    {
        QTest::addColumn<int>("endpoint");
        QTest::addColumn<Column>("column");
        for (int i = 0; i < int(std::size(kEndpoints)); ++i)
            for (const Column& c : columns())
                if (applies(kEndpoints[i], c))
                    QTest::addRow("%s / %s", kEndpoints[i].name, qPrintable(c.name)) << i << c;
    }

    void hostileAnswers()
    {
        QFETCH(int, endpoint);
        QFETCH(Column, column);
        const Endpoint& e = kEndpoints[endpoint];

        QElapsedTimer clock;
        clock.start();
        const Outcome out = run(e, column);
        if (QTest::currentTestFailed()) return;
        m_report << hostile::reportLine(QString::fromLatin1(e.name), column.name, out, clock.elapsed());
        hostile::verifyOutcome(out, expectedOutcome(e, column));
        if (QTest::currentTestFailed()) return;
        if (column.own == Own::NumericIds) {
            // Numbers for ids make the very same records as text.
            const Outcome good = run(e, Column{Fault::WrongTypes, Own::GoodAnswer, QStringLiteral("good answer")});
            QCOMPARE(out.detail, good.detail);
        }
    }

    void cleanupTestCase()
    {
        AppContext::get().appSupportPath.clear();
        hostile::printReport(m_report);
    }
};

QTEST_GUILESS_MAIN(TestHostileSubsonic)
#include "tst_hostile_subsonic.moc"
