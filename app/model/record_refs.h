#pragma once

#include "model/playlist.h"
#include "model/playlist_folder.h"
#include "model/song.h"
#include "model/song_handle.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// How QML holds a record: a small value that shares the C++ record (one pointer copy) and
// reads its fields on demand, so handing a record to a screen converts nothing. A screen can
// pass it back to C++, which takes the record out with song() / playlist() / folder().

class SongRef {
    Q_GADGET
    QML_VALUE_TYPE(songRef)
    Q_PROPERTY(bool valid READ valid)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString artist READ artist)
    Q_PROPERTY(QString albumTitle READ albumTitle)
    Q_PROPERTY(QString albumId READ albumId)
    Q_PROPERTY(QVariantList songFiles READ songFiles) // [{id, format}]
    // The same song for the player and the downloads (playSong, firstFile).
    Q_PROPERTY(SongHandle handle READ handle)
public:
    SongRef() = default;
    explicit SongRef(SongPtr song) : m_song(std::move(song)) { }

    const SongPtr& song() const { return m_song; }
    bool valid() const { return m_song != nullptr; }
    QString id() const { return m_song ? m_song->id : QString(); }
    QString title() const { return m_song ? m_song->title : QString(); }
    QString artist() const { return m_song ? m_song->artist : QString(); }
    QString albumTitle() const { return m_song ? m_song->albumTitle : QString(); }
    QString albumId() const { return m_song ? m_song->albumId : QString(); }
    QVariantList songFiles() const;
    SongHandle handle() const { return SongHandle(m_song); }

    // Identity, as for the records themselves.
    friend bool operator==(const SongRef& a, const SongRef& b) { return a.m_song == b.m_song; }

private:
    SongPtr m_song;
};

class PlaylistRef {
    Q_GADGET
    QML_VALUE_TYPE(playlistRef)
    Q_PROPERTY(bool valid READ valid)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QVariant playlistFolderId READ playlistFolderId) // null when none
    Q_PROPERTY(int songCount READ songCount)
    Q_PROPERTY(QVariantList songs READ songs) // [songRef], built when read
public:
    PlaylistRef() = default;
    explicit PlaylistRef(PlaylistPtr playlist) : m_playlist(std::move(playlist)) { }

    const PlaylistPtr& playlist() const { return m_playlist; }
    bool valid() const { return m_playlist != nullptr; }
    QString id() const { return m_playlist ? m_playlist->id : QString(); }
    QString name() const { return m_playlist ? m_playlist->name : QString(); }
    QVariant playlistFolderId() const;
    int songCount() const { return m_playlist ? int(m_playlist->songs.size()) : 0; }
    QVariantList songs() const;
    // The song at `index` of the list, or an invalid ref.
    Q_INVOKABLE SongRef songAt(int index) const;

    friend bool operator==(const PlaylistRef& a, const PlaylistRef& b) { return a.m_playlist == b.m_playlist; }

private:
    PlaylistPtr m_playlist;
};

class PlaylistFolderRef {
    Q_GADGET
    QML_VALUE_TYPE(playlistFolderRef)
    Q_PROPERTY(bool valid READ valid)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(int folderCount READ folderCount)
    Q_PROPERTY(int playlistCount READ playlistCount)
public:
    PlaylistFolderRef() = default;
    explicit PlaylistFolderRef(PlaylistFolderPtr folder) : m_folder(std::move(folder)) { }

    const PlaylistFolderPtr& folder() const { return m_folder; }
    bool valid() const { return m_folder != nullptr; }
    QString id() const { return m_folder ? m_folder->id : QString(); }
    QString name() const { return m_folder ? m_folder->name : QString(); }
    int folderCount() const { return m_folder ? int(m_folder->folders.size()) : 0; }
    int playlistCount() const { return m_folder ? int(m_folder->playlists.size()) : 0; }
    // The folder with this id in the tree below and including this one, or an invalid ref.
    Q_INVOKABLE PlaylistFolderRef find(const QString& folderId) const
    {
        return PlaylistFolderRef(PlaylistFolder::find(m_folder, folderId));
    }

    friend bool operator==(const PlaylistFolderRef& a, const PlaylistFolderRef& b) { return a.m_folder == b.m_folder; }

private:
    PlaylistFolderPtr m_folder;
};
