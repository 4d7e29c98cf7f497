#pragma once

#include "model/remote_file.h"
#include "model/song.h"

#include <QMetaType>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// How QML holds a record and hands it back to C++: a small value that keeps the shared record
// (identity, not a copy). A screen receives handles from a state holder (for example the
// `songs` of a playlist state) and passes them unchanged to operations such as
// `MusicPlayerCubit.playSong(song)` or `DownloadCubit.downloadAndPrepareFile(song.firstFile)`.
// The fields are readable in QML for display.
class RemoteFileHandle {
    Q_GADGET
    QML_VALUE_TYPE(remoteFileHandle)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString format READ format CONSTANT)
    Q_PROPERTY(bool valid READ valid CONSTANT)
public:
    RemoteFileHandle() = default;
    RemoteFileHandle(RemoteFilePtr file) : file(std::move(file)) { }

    QString id() const { return file ? file->id : QString(); }
    QString format() const { return file ? file->format : QString(); }
    bool valid() const { return file != nullptr; }
    bool operator==(const RemoteFileHandle& o) const { return file == o.file; }

    RemoteFilePtr file;
};

class SongHandle {
    Q_GADGET
    QML_VALUE_TYPE(songHandle)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString artist READ artist CONSTANT)
    Q_PROPERTY(QString albumTitle READ albumTitle CONSTANT)
    Q_PROPERTY(QString albumId READ albumId CONSTANT)
    Q_PROPERTY(RemoteFileHandle firstFile READ firstFile CONSTANT)
    Q_PROPERTY(bool valid READ valid CONSTANT)
public:
    SongHandle() = default;
    SongHandle(SongPtr song) : song(std::move(song)) { }

    QString id() const { return song ? song->id : QString(); }
    QString title() const { return song ? song->title : QString(); }
    QString artist() const { return song ? song->artist : QString(); }
    QString albumTitle() const { return song ? song->albumTitle : QString(); }
    QString albumId() const { return song ? song->albumId : QString(); }
    // The file the player plays and the download fetches: the song's first file.
    RemoteFileHandle firstFile() const
    {
        return song && !song->songFiles.isEmpty() ? RemoteFileHandle(song->songFiles.first()) : RemoteFileHandle();
    }
    bool valid() const { return song != nullptr; }
    bool operator==(const SongHandle& o) const { return song == o.song; }

    SongPtr song;
};

Q_DECLARE_METATYPE(RemoteFileHandle)
Q_DECLARE_METATYPE(SongHandle)
