#pragma once

#include "service/api/playlists/playlists_repository.h"
#include "service/api/playlists/playlists_state.h"
#include "util/cubit.h"
#include "util/latest_outcome.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

#include <optional>

// The one state holder of the user's library. It never edits the tree in memory: after an
// edit it fetches the whole tree again, except for adding a song, where the server's answer
// is the new tree. Each edit returns none on success, otherwise the failure text (QML: null or
// the text); edits are possible only while the tree is loaded. An edit asked while the tree is
// being fetched again waits for that fetch and then goes ahead. Every failed edit is also told
// as `editFailed`, whoever asked for it.
class PlaylistsCubit : public Cubit<PlaylistsState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit PlaylistsCubit(PlaylistsRepository& repository, QObject* parent = nullptr);
    static PlaylistsCubit* create(QQmlEngine*, QJSEngine*);

    using EditResult = std::optional<QString>;

    // Emits PlaylistsLoading, then PlaylistsLoaded or PlaylistsError. When fetches overlap, a
    // response never replaces the outcome of a fetch started after it.
    QCoro::Task<> fetchPlaylistsTask();
    // The same without PlaylistsLoading: the tree shown stays until the answer comes, and an
    // answer that is the very tree shown (the offline copy once more) emits nothing. For asking
    // again in the background while offline.
    QCoro::Task<> refreshPlaylistsTask();
    // Without a parent folder id the item goes into the root folder.
    QCoro::Task<EditResult> createPlaylistTask(QString name, std::optional<QString> parentFolderId = std::nullopt);
    QCoro::Task<EditResult> createFolderTask(QString name, std::optional<QString> parentFolderId = std::nullopt);
    QCoro::Task<EditResult> renamePlaylistTask(QString playlistId, QString newName);
    QCoro::Task<EditResult> renameFolderTask(QString folderId, QString newName);
    QCoro::Task<EditResult> movePlaylistTask(QString playlistId, QString newParentFolderId);
    QCoro::Task<EditResult> moveFolderTask(QString folderId, QString newParentFolderId);
    QCoro::Task<EditResult> deletePlaylistTask(QString playlistId);
    QCoro::Task<EditResult> deleteFolderTask(QString folderId);
    QCoro::Task<EditResult> addSongToPlaylistTask(QString playlistId, QString songId);
    QCoro::Task<EditResult> removeSongFromPlaylistTask(QString playlistId, QString songId);

    // The same for QML. A parent folder id that is undefined, null or empty means the root.
    Q_INVOKABLE QCoro::QmlTask fetchPlaylists() { return fetchPlaylistsTask(); }
    Q_INVOKABLE QCoro::QmlTask refreshPlaylists() { return refreshPlaylistsTask(); }
    Q_INVOKABLE QCoro::QmlTask createPlaylist(const QString& name, const QVariant& parentFolderId = {});
    Q_INVOKABLE QCoro::QmlTask createFolder(const QString& name, const QVariant& parentFolderId = {});
    Q_INVOKABLE QCoro::QmlTask renamePlaylist(const QString& playlistId, const QString& newName);
    Q_INVOKABLE QCoro::QmlTask renameFolder(const QString& folderId, const QString& newName);
    Q_INVOKABLE QCoro::QmlTask movePlaylist(const QString& playlistId, const QString& newParentFolderId);
    Q_INVOKABLE QCoro::QmlTask moveFolder(const QString& folderId, const QString& newParentFolderId);
    Q_INVOKABLE QCoro::QmlTask deletePlaylist(const QString& playlistId);
    Q_INVOKABLE QCoro::QmlTask deleteFolder(const QString& folderId);
    Q_INVOKABLE QCoro::QmlTask addSongToPlaylist(const QString& playlistId, const QString& songId);
    Q_INVOKABLE QCoro::QmlTask removeSongFromPlaylist(const QString& playlistId, const QString& songId);

Q_SIGNALS:
    // An edit failed or was refused: "Could not rename "Road Trip": " and the reason as a person
    // reads it (ErrorText::forDisplay). The edit's own result keeps the stored text.
    void editFailed(const QString& message);

private:
    QCoro::Task<> fetch(bool showLoading);
    template <typename T>
    QCoro::Task<EditResult> editThenFetch(QCoro::Task<Result<T>> request);
    // Waits for a fetch under way to end. Then, when the tree is loaded, runs edit() (a task
    // giving an EditResult), else gives `notLoaded`; a failure is also told as editFailed,
    // about what describe() names ("rename "Road Trip"") in the tree the edit went to.
    template <typename Describe, typename Edit>
    QCoro::Task<EditResult> whenLoaded(Describe describe, Edit edit, const char* notLoaded);
    template <typename Describe, typename Request>
    QCoro::Task<EditResult> editWhenLoaded(Describe describe, Request request);
    QCoro::Task<> untilFetched();
    QCoro::Task<EditResult> create(bool folder, QString name, std::optional<QString> parentFolderId);
    QCoro::Task<EditResult> addSongToTree(QString playlistId, QString songId);
    // A playlist's or folder's name in double quotes, or "the playlist" / "the folder" when
    // the loaded tree does not hold it.
    QString named(bool folder, const QString& id) const;

    PlaylistsRepository& m_repository;
    LatestOutcome m_latest;
};
