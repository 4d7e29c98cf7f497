/*
 * Runs the fetches and edits of the library as coroutines and publishes the outcome as states. An
 * edit called from QML goes to its Task method, waits in whenLoaded() until no fetch is loading,
 * is sent through the repository, and is followed by a new fetch, or for an added song usually by
 * showing the tree the server sent back. Fetches and added songs draw tickets from the same
 * m_latest, which decides whose tree may be shown. The cubit can be destroyed while a coroutine is
 * suspended, so a QPointer is checked before members are used again.
 */
#include "service/api/playlists/playlists_cubit.h"

#include "app_context.h"
#include "util/error_text.h"

#include <QCoroSignal>

#include <QPointer>

namespace {
// Failure texts of edits that end before anything is sent.
const char* const kLibraryNotLoaded = "Library not loaded";
const char* const kListNotLoaded = "List not loaded";
const char* const kInvalidParentFolder = "Invalid parent folder";

// Makes a failed EditResult: a held text means failure, an empty optional means success.
PlaylistsCubit::EditResult text(const char* message) { return QString::fromLatin1(message); }

// QML sees an edit's result as null (success) or the failure text.
QCoro::Task<QVariant> forQml(QCoro::Task<PlaylistsCubit::EditResult> edit)
{
    const PlaylistsCubit::EditResult result = co_await edit;
    co_return result ? QVariant(*result) : QVariant();
}

QString quoted(const QString& name) { return u'"' + name + u'"'; }

// The playlist with this id anywhere in the tree below `folder`, or nullptr.
PlaylistPtr findPlaylist(const PlaylistFolderPtr& folder, const QString& playlistId)
{
    // The root is null when named() is asked while no tree is loaded.
    if (!folder) return nullptr;
    for (const PlaylistPtr& playlist : folder->playlists)
        if (playlist->id == playlistId) return playlist;
    // Depth first: a folder's own playlists are compared before its subfolders are entered, and
    // the first match ends the search.
    for (const PlaylistFolderPtr& child : folder->folders)
        if (PlaylistPtr found = findPlaylist(child, playlistId)) return found;
    return nullptr;
}

std::optional<QString> optionalId(const QVariant& id)
{
    if (id.isNull() || !id.isValid()) return std::nullopt;
    const QString text = id.toString();
    // Empty text counts as no id, so create() falls back to the root folder instead of failing
    // with "Invalid parent folder".
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

// Nothing is fetched on construction. Until the first fetch, edits fail at once with the
// not-loaded text, because untilFetched() waits only during PlaylistsLoading.
PlaylistsCubit::PlaylistsCubit(PlaylistsRepository& repository, QObject* parent)
    : Cubit(PlaylistsInitial{}, parent), m_repository(repository)
{
}

PlaylistsCubit* PlaylistsCubit::create(QQmlEngine*, QJSEngine*)
{
    // QML gets the cubit held by the AppContext rather than one of its own, so QML and C++ see the
    // same state.
    return AppContext::provide(AppContext::get().playlistsCubit);
}

QCoro::Task<> PlaylistsCubit::fetchPlaylistsTask() { return fetch(true); }

QCoro::Task<> PlaylistsCubit::refreshPlaylistsTask() { return fetch(false); }

QCoro::Task<> PlaylistsCubit::fetch(bool showLoading)
{
    QPointer<PlaylistsCubit> self(this);
    // Drawn before the request goes out, so tickets follow the order in which fetches start, not
    // the order of their answers.
    const quint64 ticket = m_latest.start();
    // This state also holds edits back in untilFetched(); a background refresh skips it and leaves
    // edits free to go ahead.
    if (showLoading) emitState(PlaylistsLoading{});
    Result<PlaylistFolderPtr> result = co_await m_repository.getRootPlaylistFolder();
    // `self` comes first because m_latest is a member. If fetch A starts before B but B's answer
    // arrives first, B is shown and A's late answer is dropped here. An error takes its ticket
    // too, so an older answer can't replace it.
    if (!self || !m_latest.apply(ticket)) co_return; // a newer tree is already shown
    if (result.isError()) {
        emitState(PlaylistsError{result.error().toString()});
        co_return;
    }
    // Read after the wait, since the state may have changed while the request was under way.
    const PlaylistsLoaded* shown = as<PlaylistsLoaded>();
    // Compares pointers, not contents: a newly parsed tree with equal contents is still emitted. A
    // fetch that showed PlaylistsLoading never skips, since a state must follow for the waiting
    // edits to go on.
    if (!showLoading && shown && shown->rootFolder == result.value()) co_return; // nothing new
    emitState(PlaylistsLoaded{std::move(result).value()});
}

// The result comes back only after the follow-up fetch has ended. That fetch emits
// PlaylistsLoading, so other edits asked meanwhile wait for it. If it fails, the page gets
// PlaylistsError while the edit still reports success.
template <typename T>
QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::editThenFetch(QCoro::Task<Result<T>> request)
{
    QPointer<PlaylistsCubit> self(this);
    const Result<T> result = co_await request;
    if (result.isError()) co_return result.error().toString(); // the shown tree stays as it was
    // The edit has succeeded; what the fetch brings does not change that.
    if (self) co_await fetchPlaylistsTask();
    co_return std::nullopt;
}

QCoro::Task<> PlaylistsCubit::untilFetched()
{
    // The state is tested again after each change, because a change may be another
    // PlaylistsLoading from an overlapping fetch.
    QPointer<PlaylistsCubit> self(this);
    while (self && is<PlaylistsLoading>()) co_await qCoro(this, &CubitBase::stateChanged);
}

// Takes callables instead of a started task, so that no request exists until the tree is known to
// be loaded. Both are kept as parameters in this coroutine, which keeps their captures alive until
// the edit has ended.
template <typename Describe, typename Edit>
QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::whenLoaded(Describe describe, Edit edit, const char* notLoaded)
{
    QPointer<PlaylistsCubit> self(this);
    co_await untilFetched();
    if (!self) co_return text(notLoaded);
    // Taken before the edit runs: by the time it fails, another fetch may have replaced the loaded
    // state, and the name could no longer be looked up.
    const QString what = describe();
    // Stays the result when the state is anything but PlaylistsLoaded, for example after a failed
    // fetch.
    EditResult result = text(notLoaded); // nothing is sent
    if (is<PlaylistsLoaded>()) result = co_await edit();
    // The two-argument arg() fills both places in one pass, so a playlist named "%2" is shown as
    // it is and not replaced by the reason.
    if (result && self) Q_EMIT editFailed(QStringLiteral("Could not %1: %2").arg(what, ErrorText::forDisplay(*result)));
    co_return result;
}

// Variant for edits that are followed by a fetch. `request` is called only once the tree is
// loaded, and the repository call happens inside it.
template <typename Describe, typename Request>
QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::editWhenLoaded(Describe describe, Request request)
{
    return whenLoaded(
        std::move(describe), [this, request] { return editThenFetch(request()); }, kLibraryNotLoaded);
}

QString PlaylistsCubit::named(bool folder, const QString& id) const
{
    const PlaylistsLoaded* loaded = as<PlaylistsLoaded>();
    // Without a loaded tree the root is null and the general wording is used.
    const PlaylistFolderPtr root = loaded ? loaded->rootFolder : nullptr;
    if (folder) {
        if (const PlaylistFolderPtr found = PlaylistFolder::find(root, id)) return quoted(found->name);
        return QStringLiteral("the folder");
    }
    if (const PlaylistPtr found = findPlaylist(root, id)) return quoted(found->name);
    return QStringLiteral("the playlist");
}

QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::create(bool folder, QString name,
                                                               std::optional<QString> parentFolderId)
{
    // The name comes from the argument, since the new item is not in the tree and named() could
    // not find it.
    const auto describe = [name] { return QStringLiteral("create ") + quoted(name); };
    return whenLoaded(
        describe,
        [this, folder, name, parentFolderId]() -> QCoro::Task<EditResult> {
            // Not checked for null: whenLoaded() has just seen PlaylistsLoaded, and nothing
            // suspends between that test and this line.
            const PlaylistsLoaded* loaded = as<PlaylistsLoaded>();
            // The argument of value_or() is evaluated even when a parent id was given, hence the
            // test of rootFolder.
            const QString parent = parentFolderId.value_or(loaded->rootFolder ? loaded->rootFolder->id : QString());
            // Reached when the caller passed an empty id, or when there is no root folder or its
            // id is empty.
            if (parent.isEmpty()) co_return text(kInvalidParentFolder);
            if (folder) co_return co_await editThenFetch(m_repository.createPlaylistFolder(name, parent));
            co_return co_await editThenFetch(m_repository.createPlaylist(name, parent));
        },
        kLibraryNotLoaded);
}

QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::createPlaylistTask(QString name,
                                                                           std::optional<QString> parentFolderId)
{
    return create(false, std::move(name), std::move(parentFolderId));
}

QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::createFolderTask(QString name,
                                                                         std::optional<QString> parentFolderId)
{
    return create(true, std::move(name), std::move(parentFolderId));
}

QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::renamePlaylistTask(QString playlistId, QString newName)
{
    // The first lambda names the playlist, the second sends the request. Both run only after the
    // wait, so they hold copies of the ids and look the name up in the tree loaded by then.
    return editWhenLoaded([this, playlistId] { return QStringLiteral("rename ") + named(false, playlistId); },
                          [this, playlistId, newName] { return m_repository.renamePlaylist(playlistId, newName); });
}

QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::renameFolderTask(QString folderId, QString newName)
{
    return editWhenLoaded([this, folderId] { return QStringLiteral("rename ") + named(true, folderId); },
                          [this, folderId, newName] { return m_repository.renameFolder(folderId, newName); });
}

QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::movePlaylistTask(QString playlistId, QString newParentFolderId)
{
    // The failure message names only the moved playlist, not the target folder.
    return editWhenLoaded(
        [this, playlistId] { return QStringLiteral("move ") + named(false, playlistId); },
        [this, playlistId, newParentFolderId] { return m_repository.movePlaylist(playlistId, newParentFolderId); });
}

QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::moveFolderTask(QString folderId, QString newParentFolderId)
{
    return editWhenLoaded(
        [this, folderId] { return QStringLiteral("move ") + named(true, folderId); },
        [this, folderId, newParentFolderId] { return m_repository.moveFolder(folderId, newParentFolderId); });
}

QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::deletePlaylistTask(QString playlistId)
{
    return editWhenLoaded([this, playlistId] { return QStringLiteral("delete ") + named(false, playlistId); },
                          [this, playlistId] { return m_repository.deletePlaylist(playlistId); });
}

QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::deleteFolderTask(QString folderId)
{
    return editWhenLoaded([this, folderId] { return QStringLiteral("delete ") + named(true, folderId); },
                          [this, folderId] { return m_repository.deleteFolder(folderId); });
}

QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::removeSongFromPlaylistTask(QString playlistId, QString songId)
{
    // The song is not named in the message, as only its id is at hand here.
    return editWhenLoaded(
        [this, playlistId] { return QStringLiteral("remove the song from ") + named(false, playlistId); },
        [this, playlistId, songId] { return m_repository.removeSongFromPlaylist(playlistId, songId); });
}

QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::addSongToPlaylistTask(QString playlistId, QString songId)
{
    // Uses whenLoaded() directly, because addSongToTree() decides for itself whether a fetch is
    // needed.
    return whenLoaded([this, playlistId] { return QStringLiteral("add the song to ") + named(false, playlistId); },
                      [this, playlistId, songId] { return addSongToTree(playlistId, songId); }, kListNotLoaded);
}

// Normally goes from one loaded tree to the next without PlaylistsLoading. When song B is added
// before the answer for A arrives, A's ticket is no longer the newest, so A's tree is left unused
// and a fetch starts; that fetch is newer than B, so B's answer leads to a fetch as well.
QCoro::Task<PlaylistsCubit::EditResult> PlaylistsCubit::addSongToTree(QString playlistId, QString songId)
{
    QPointer<PlaylistsCubit> self(this);
    // The server answers with the whole updated tree, which is shown as it is: no fetch.
    const quint64 ticket = m_latest.start();
    Result<PlaylistFolderPtr> result = co_await m_repository.addSongToPlaylist(playlistId, songId);
    if (result.isError()) co_return result.error().toString();
    // The server has added the song even though nobody is left to show it, so this is still a
    // success.
    if (!self) co_return std::nullopt;
    // When another fetch or edit started meanwhile, the server may have handled it before or
    // after this one: neither tree is sure to hold both. Only a fetch started now is.
    if (m_latest.isNewest(ticket) && m_latest.apply(ticket)) emitState(PlaylistsLoaded{std::move(result).value()});
    else co_await fetchPlaylistsTask();
    co_return std::nullopt;
}

QCoro::QmlTask PlaylistsCubit::createPlaylist(const QString& name, const QVariant& parentFolderId)
{
    // The Task method takes its arguments by value, so the references passed from QML need not
    // outlive this call; the same holds for the wrappers below.
    return forQml(createPlaylistTask(name, optionalId(parentFolderId)));
}

QCoro::QmlTask PlaylistsCubit::createFolder(const QString& name, const QVariant& parentFolderId)
{
    return forQml(createFolderTask(name, optionalId(parentFolderId)));
}

QCoro::QmlTask PlaylistsCubit::renamePlaylist(const QString& playlistId, const QString& newName)
{
    return forQml(renamePlaylistTask(playlistId, newName));
}

QCoro::QmlTask PlaylistsCubit::renameFolder(const QString& folderId, const QString& newName)
{
    return forQml(renameFolderTask(folderId, newName));
}

QCoro::QmlTask PlaylistsCubit::movePlaylist(const QString& playlistId, const QString& newParentFolderId)
{
    return forQml(movePlaylistTask(playlistId, newParentFolderId));
}

QCoro::QmlTask PlaylistsCubit::moveFolder(const QString& folderId, const QString& newParentFolderId)
{
    return forQml(moveFolderTask(folderId, newParentFolderId));
}

QCoro::QmlTask PlaylistsCubit::deletePlaylist(const QString& playlistId)
{
    return forQml(deletePlaylistTask(playlistId));
}

QCoro::QmlTask PlaylistsCubit::deleteFolder(const QString& folderId) { return forQml(deleteFolderTask(folderId)); }

QCoro::QmlTask PlaylistsCubit::addSongToPlaylist(const QString& playlistId, const QString& songId)
{
    return forQml(addSongToPlaylistTask(playlistId, songId));
}

QCoro::QmlTask PlaylistsCubit::removeSongFromPlaylist(const QString& playlistId, const QString& songId)
{
    return forQml(removeSongFromPlaylistTask(playlistId, songId));
}
