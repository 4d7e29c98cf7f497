/*
 * Turns each library operation into one HTTP request and the response into a Result. The edit
 * methods only describe their request as an Edit value and hand it to send(), which checks the
 * ids, sends, judges the status and, where a tree is expected, parses the body. Reading the tree
 * has a path of its own, because it accepts any status and tells its caller whether the server was
 * reached. No library data is kept between calls, so a caller that wants the tree after a delete
 * has to read it again.
 */
#include "service/api/playlists/playlists_api.h"

#include "model/record_text_reader.h"
#include "service/api/path_ids.h"
#include "service/api/request_failure.h"
#include "service/http/http_client.h"

#include <QUuid>

#include <type_traits>

namespace {
// The JSON library holds strings as UTF-8 in std::string, while QString is UTF-16, so text for a
// request body passes through here.
std::string utf8(const QString& text) { return text.toStdString(); }
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
// Brings its own leading slash, so callers join parts without adding one: "/playlists" +
// segment("p1") + "/rename" gives "/playlists/p1/rename".
QString segment(const QString& id) { return QLatin1Char('/') + pathSegment(id); }
} // namespace

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsApi::getRootPlaylistFolder(QString userId)
{
    const QString error = QStringLiteral("Error parsing: ");
    // Checked before the path is built: an id that can't be a path segment ends the call with no
    // request sent.
    if (const auto unusable = unusablePathId({userId})) co_return Result<PlaylistFolderPtr>::err(error + *unusable);
    const HttpResult result =
        co_await m_http.get(QStringLiteral("/api/users/") + pathSegment(userId) + QStringLiteral("/folders"));
    // The `unreachable` flag travels with the message, so that a request that never got to the
    // server can be told from one the server answered; the offline copy may stand in only for the
    // former.
    if (!result.ok())
        co_return Result<PlaylistFolderPtr>::err(
            requestFailure(error + result.error().messageOrNull(), result.error().unreachable));
    // The status is not looked at: a 404 is parsed like a 200 and fails only when its body can't
    // be read as a tree. The reader reports bad input by throwing, which is turned into a failed
    // Result here.
    try {
        co_return Result<PlaylistFolderPtr>::ok(record_text::readPlaylistFolder(result.response().body));
    } catch (const std::exception& e) {
        co_return Result<PlaylistFolderPtr>::err(error + QString::fromUtf8(e.what()));
    }
}

// Shared path of every edit, used with T as PlaylistFolderPtr (the answer is a tree) or void (the
// body is ignored). The parameters are taken by value because the edit methods return the task at
// once and their locals are gone while the request is still running. The two message pointers in
// Edit must point to text that lasts as long, as string literals do.
template <typename T>
QCoro::Task<Result<T>> PlaylistsApi::send(QString userId, Edit edit)
{
    // `ids` serves only this check; the path already holds the ids in encoded form. For a rename
    // the list {playlistId} becomes {userId, playlistId}, so one call covers every id in the path.
    edit.ids.prepend(userId);
    const QString errorMessage = QString::fromLatin1(edit.errorMessage);
    if (const auto unusable = unusablePathId(edit.ids)) co_return Result<T>::err(errorMessage + *unusable);

    // For user "u1" and path "/playlists/p1/rename" this asks for
    // "/api/users/u1/playlists/p1/rename". The body is moved out, so it must not be read from
    // `edit` after this line.
    const HttpResult result = co_await m_http.send(
        edit.method, QStringLiteral("/api/users") + segment(userId) + edit.path, {}, std::move(edit.body));
    if (!result.ok()) co_return Result<T>::err(errorMessage + result.error().messageOrNull());
    const int status = result.response().status;
    // Each edit lists its own accepted statuses. A delete takes 200 and 204, so a 404 there gives
    // "Failed to delete playlist: 404".
    if (!edit.success.contains(status))
        co_return Result<T>::err(QString::fromLatin1(edit.statusMessage) + QString::number(status));
    // Has to be decided at compile time, since a Result<void> can't be made from a tree. Skipping
    // the body also lets an empty 204 answer count as success.
    if constexpr (std::is_void_v<T>) {
        co_return Result<T>::ok();
    } else {
        // The server has already accepted the edit when the body is parsed, so a failure from here
        // does not mean that the library is unchanged.
        try {
            co_return Result<T>::ok(record_text::readPlaylistFolder(result.response().body));
        } catch (const std::exception& e) {
            co_return Result<T>::err(errorMessage + QString::fromUtf8(e.what()));
        }
    }
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsApi::createPlaylist(QString userId, QString name,
                                                                    QString parentFolderId)
{
    // The ordered JSON type keeps the keys in the order they are added.
    nlohmann::ordered_json body;
    body["name"] = utf8(name);
    // A fresh id is drawn on each call, so asking again after a failure names a different item to
    // the server.
    body["id"] = utf8(newId());
    body["parent_folder_id"] = utf8(parentFolderId);
    // The id list is empty because the path holds no id but the user's; the parent id travels in
    // the body and is not checked as a path segment. Only 201 counts as created.
    return send<PlaylistFolderPtr>(std::move(userId),
                                   {"POST",
                                    QStringLiteral("/playlists"),
                                    {},
                                    std::move(body),
                                    {201},
                                    "Failed to create playlist: ",
                                    "Error creating playlist: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsApi::createPlaylistFolder(QString userId, QString name,
                                                                          QString parentFolderId)
{
    // Same body as for a playlist; the path alone tells the server that a folder is meant.
    nlohmann::ordered_json body;
    body["name"] = utf8(name);
    body["id"] = utf8(newId());
    body["parent_folder_id"] = utf8(parentFolderId);
    return send<PlaylistFolderPtr>(std::move(userId),
                                   {"POST",
                                    QStringLiteral("/folders"),
                                    {},
                                    std::move(body),
                                    {201},
                                    "Failed to create playlist folder: ",
                                    "Error creating playlist folder: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsApi::renamePlaylist(QString userId, QString playlistId, QString newName)
{
    // The playlist id is given twice: encoded in the path, and raw in the list that send() checks.
    // The nested braces of the body make an object with one key, {"name": "..."}, not an array.
    return send<PlaylistFolderPtr>(std::move(userId),
                                   {"PATCH",
                                    QStringLiteral("/playlists") + segment(playlistId) + QStringLiteral("/rename"),
                                    {playlistId},
                                    nlohmann::ordered_json{{"name", utf8(newName)}},
                                    {200},
                                    "Failed to rename playlist: ",
                                    "Error renaming playlist: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsApi::renameFolder(QString userId, QString folderId, QString newName)
{
    return send<PlaylistFolderPtr>(std::move(userId),
                                   {"PATCH",
                                    QStringLiteral("/folders") + segment(folderId) + QStringLiteral("/rename"),
                                    {folderId},
                                    nlohmann::ordered_json{{"name", utf8(newName)}},
                                    {200},
                                    "Failed to rename folder: ",
                                    "Error renaming folder: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsApi::movePlaylist(QString userId, QString playlistId,
                                                                  QString newParentFolderId)
{
    // Only the moved playlist is part of the path; its new parent goes into the body and so stays
    // out of the checked ids.
    return send<PlaylistFolderPtr>(std::move(userId),
                                   {"PATCH",
                                    QStringLiteral("/playlists") + segment(playlistId) + QStringLiteral("/move"),
                                    {playlistId},
                                    nlohmann::ordered_json{{"parent_folder_id", utf8(newParentFolderId)}},
                                    {200},
                                    "Failed to move playlist: ",
                                    "Error moving playlist: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsApi::moveFolder(QString userId, QString folderId,
                                                                QString newParentFolderId)
{
    return send<PlaylistFolderPtr>(std::move(userId),
                                   {"PATCH",
                                    QStringLiteral("/folders") + segment(folderId) + QStringLiteral("/move"),
                                    {folderId},
                                    nlohmann::ordered_json{{"parent_folder_id", utf8(newParentFolderId)}},
                                    {200},
                                    "Failed to move folder: ",
                                    "Error moving folder: "});
}

QCoro::Task<Result<void>> PlaylistsApi::deletePlaylist(QString userId, QString playlistId)
{
    // With std::nullopt the request has no JSON body. The answer carries no tree, so success says
    // only that the status was 200 or 204.
    return send<void>(std::move(userId),
                      {"DELETE",
                       QStringLiteral("/playlists") + segment(playlistId),
                       {playlistId},
                       std::nullopt,
                       {200, 204},
                       "Failed to delete playlist: ",
                       "Error deleting playlist: "});
}

QCoro::Task<Result<void>> PlaylistsApi::deleteFolder(QString userId, QString folderId)
{
    return send<void>(std::move(userId),
                      {"DELETE",
                       QStringLiteral("/folders") + segment(folderId),
                       {folderId},
                       std::nullopt,
                       {200, 204},
                       "Failed to delete folder: ",
                       "Error deleting folder: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsApi::addSongToPlaylist(QString userId, QString playlistId,
                                                                       QString songId)
{
    // The song id is sent in the body here, unlike in the removal below, so only the playlist id
    // needs the path check.
    return send<PlaylistFolderPtr>(std::move(userId),
                                   {"POST",
                                    QStringLiteral("/playlists") + segment(playlistId) + QStringLiteral("/songs"),
                                    {playlistId},
                                    nlohmann::ordered_json{{"song_id", utf8(songId)}},
                                    {200},
                                    "Failed to add song: ",
                                    "Error adding song to playlist: "});
}

QCoro::Task<Result<void>> PlaylistsApi::removeSongFromPlaylist(QString userId, QString playlistId, QString songId)
{
    // Both ids are path segments, as in "/playlists/p1/songs/s1", so both are listed for the
    // check.
    return send<void>(std::move(userId),
                      {"DELETE",
                       QStringLiteral("/playlists") + segment(playlistId) + QStringLiteral("/songs") + segment(songId),
                       {playlistId, songId},
                       std::nullopt,
                       {200, 204},
                       "Failed to remove song: ",
                       "Error removing song from playlist: "});
}
