/*
 * Turns playlist operations into Subsonic requests and their answers into Results. Each request
 * goes through subsonic::call, whose answer holds either the JSON body or a Failure, and the
 * Failure is tested before the JSON is read. Simple edits end in outcome(), which adds the
 * operation's prefix to a failure. Adding a song takes a second request to read the library back,
 * and removing one takes a first request to find its position. Operations on folders return their
 * error without sending anything.
 */
#include "service/api/playlists/subsonic_playlists_api.h"

#include "service/api/request_failure.h"
#include "service/api/subsonic/subsonic_protocol.h"
#include "service/api/subsonic/subsonic_records.h"

namespace {
using Answer = std::variant<nlohmann::json, subsonic::Failure>;
// Shared by all the operations that need folders, so that they fail with the same text.
const QString kNoFolders = QStringLiteral("Folders of playlists need a Corvane server");

// Keeps the pairs in the order given: {"playlistId", "7"}, {"name", "Mix"} become two query items
// in that order. Keys go through fromLatin1, so they must stay plain Latin-1 literals; values may
// hold any text.
HttpQuery params(std::initializer_list<std::pair<const char*, QString>> items)
{
    HttpQuery query;
    for (const auto& [key, value] : items) query.append({QString::fromLatin1(key), value});
    return query;
}

// Ok (with `value`) when the answer is a success, else Error with `prefix` and the failure.
template <typename T>
Result<T> outcome(const Answer& answer, const char* prefix, T value)
{
    // `value` is already built by the caller at this point and is simply dropped on failure, so it
    // should be cheap and free of side effects.
    if (const auto* failure = std::get_if<subsonic::Failure>(&answer))
        return Result<T>::err(QString::fromLatin1(prefix) + failure->message);
    return Result<T>::ok(std::move(value));
}
// The form for edits that have no value to return; overload resolution picks it when the third
// argument is left out.
Result<void> outcome(const Answer& answer, const char* prefix)
{
    if (const auto* failure = std::get_if<subsonic::Failure>(&answer))
        return Result<void>::err(QString::fromLatin1(prefix) + failure->message);
    return Result<void>::ok();
}
} // namespace

QCoro::Task<Result<PlaylistFolderPtr>> SubsonicPlaylistsApi::getRootPlaylistFolder(QString)
{
    using R = Result<PlaylistFolderPtr>;
    // Prefixes both a failed request and an unreadable body, so the text alone does not tell the
    // two apart.
    const QString error = QStringLiteral("Error parsing: ");
    const HttpQuery none;
    const Answer answer = co_await subsonic::call(m_http, m_kinds, QStringLiteral("getPlaylists"), none);
    // requestFailure keeps the unreachable mark next to the text; the repository's offline copy
    // depends on it to tell a server that is gone from one that refused.
    if (const auto* failure = std::get_if<subsonic::Failure>(&answer))
        co_return R::err(requestFailure(error + failure->message, failure->unreachable));
    try {
        const nlohmann::json& body = std::get<nlohmann::json>(answer);
        // A body with no "playlists" member, or with null there, counts as a library without
        // playlists and not as an error.
        const auto playlists = body.find("playlists");
        co_return R::ok(playlists == body.end() || playlists->is_null() ? subsonic::emptyRoot()
                                                                        : subsonic::readPlaylists(*playlists));
    } catch (const std::exception& e) {
        // The server did answer here, so the error is built without the unreachable mark.
        co_return R::err(error + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<Result<PlaylistFolderPtr>> SubsonicPlaylistsApi::createPlaylist(QString, QString name, QString)
{
    const HttpQuery query = params({{"name", name}});
    const Answer answer = co_await subsonic::call(m_http, m_kinds, QStringLiteral("createPlaylist"), query);
    // The tree returned on success is only a placeholder that fills the result type, not the
    // user's library; read the library again to see the new playlist.
    co_return outcome(answer, "Error creating playlist: ", subsonic::emptyRoot());
}

QCoro::Task<Result<PlaylistFolderPtr>> SubsonicPlaylistsApi::createPlaylistFolder(QString, QString, QString)
{
    co_return Result<PlaylistFolderPtr>::err(kNoFolders);
}

QCoro::Task<Result<PlaylistFolderPtr>> SubsonicPlaylistsApi::renamePlaylist(QString, QString playlistId,
                                                                            QString newName)
{
    // updatePlaylist is one endpoint for several edits, and the parameters choose which: "name"
    // renames, "songIdToAdd" adds, "songIndexToRemove" removes.
    const HttpQuery query = params({{"playlistId", playlistId}, {"name", newName}});
    const Answer answer = co_await subsonic::call(m_http, m_kinds, QStringLiteral("updatePlaylist"), query);
    // As with createPlaylist, success carries an empty root and not the updated library.
    co_return outcome(answer, "Error renaming playlist: ", subsonic::emptyRoot());
}

QCoro::Task<Result<PlaylistFolderPtr>> SubsonicPlaylistsApi::renameFolder(QString, QString, QString)
{
    co_return Result<PlaylistFolderPtr>::err(kNoFolders);
}

QCoro::Task<Result<PlaylistFolderPtr>> SubsonicPlaylistsApi::movePlaylist(QString, QString, QString)
{
    co_return Result<PlaylistFolderPtr>::err(kNoFolders);
}

QCoro::Task<Result<PlaylistFolderPtr>> SubsonicPlaylistsApi::moveFolder(QString, QString, QString)
{
    co_return Result<PlaylistFolderPtr>::err(kNoFolders);
}

QCoro::Task<Result<void>> SubsonicPlaylistsApi::deletePlaylist(QString, QString playlistId)
{
    // This endpoint names the playlist "id", while updatePlaylist names it "playlistId"; the two
    // are not interchangeable.
    const HttpQuery query = params({{"id", playlistId}});
    const Answer answer = co_await subsonic::call(m_http, m_kinds, QStringLiteral("deletePlaylist"), query);
    co_return outcome(answer, "Error deleting playlist: ");
}

QCoro::Task<Result<void>> SubsonicPlaylistsApi::deleteFolder(QString, QString)
{
    co_return Result<void>::err(kNoFolders);
}

QCoro::Task<Result<PlaylistFolderPtr>> SubsonicPlaylistsApi::addSongToPlaylist(QString userId, QString playlistId,
                                                                               QString songId)
{
    const HttpQuery query = params({{"playlistId", playlistId}, {"songIdToAdd", songId}});
    const Answer answer = co_await subsonic::call(m_http, m_kinds, QStringLiteral("updatePlaylist"), query);
    if (const auto* failure = std::get_if<subsonic::Failure>(&answer))
        co_return Result<PlaylistFolderPtr>::err(QStringLiteral("Error adding song to playlist: ") + failure->message);
    // The caller shows the answer as the whole library: Subsonic answers nothing, so ask for it.
    Result<PlaylistFolderPtr> tree = co_await getRootPlaylistFolder(std::move(userId));
    // The inner text keeps its own prefix, so a failed read shows as "Error adding song to
    // playlist: Error parsing: ..." followed by the cause. An error without a message adds an
    // empty string.
    if (tree.isError())
        co_return Result<PlaylistFolderPtr>::err(QStringLiteral("Error adding song to playlist: ") +
                                                 tree.error().message().value_or(QString()));
    co_return tree;
}

QCoro::Task<Result<void>> SubsonicPlaylistsApi::removeSongFromPlaylist(QString, QString playlistId, QString songId)
{
    // Points at a string literal, so it stays valid across both co_awaits.
    const char* error = "Error removing song from playlist: ";
    // Subsonic removes by position: the song's first place in the playlist as it is now.
    const HttpQuery contentsQuery = params({{"id", playlistId}});
    const Answer contents = co_await subsonic::call(m_http, m_kinds, QStringLiteral("getPlaylist"), contentsQuery);
    if (const auto* failure = std::get_if<subsonic::Failure>(&contents))
        co_return Result<void>::err(QString::fromLatin1(error) + failure->message);
    // -1 stands for "not found", as valid positions start at 0.
    qsizetype index = -1;
    try {
        const nlohmann::json& body = std::get<nlohmann::json>(contents);
        // at() throws when "playlist" is missing; the catch below turns that into the same kind of
        // error as an unreadable playlist.
        const PlaylistPtr playlist = subsonic::readPlaylist(body.at("playlist"));
        // Stops at the first match: with songs A, B, A, removing A gives 0 and removing B gives 1,
        // so a later copy of A stays in the playlist.
        for (qsizetype i = 0; i < playlist->songs.size() && index < 0; ++i)
            if (playlist->songs[i]->id == songId) index = i;
    } catch (const std::exception& e) {
        co_return Result<void>::err(QString::fromLatin1(error) + QString::fromUtf8(e.what()));
    }
    // Must come before the update, or -1 would be sent as a position.
    if (index < 0)
        co_return Result<void>::err(QString::fromLatin1(error) + QStringLiteral("the song is not in the playlist"));
    const HttpQuery query = params({{"playlistId", playlistId}, {"songIndexToRemove", QString::number(index)}});
    const Answer answer = co_await subsonic::call(m_http, m_kinds, QStringLiteral("updatePlaylist"), query);
    co_return outcome(answer, error);
}
