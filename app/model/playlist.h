#pragma once

#include "model/song.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

class Playlist;
using PlaylistPtr = std::shared_ptr<const Playlist>;

// One playlist of the logged-in user. Inside the library tree only `id` and `name` are used;
// `songs` matter when the playlist comes from the playlist contents request, in the order the
// playlist lists them. Immutable; shared by pointer.
class Playlist {
public:
    Playlist(QString id, QString name, std::optional<QString> playlistFolderId, QList<SongPtr> songs)
        : id(std::move(id)), name(std::move(name)), playlistFolderId(std::move(playlistFolderId)),
          songs(std::move(songs))
    {
    }
    Playlist(const Playlist&) = delete;
    Playlist& operator=(const Playlist&) = delete;

    // Reads {"ID", "Name", "PlaylistFolderID": text or null, "Songs": [...]}; "Songs" and
    // "PlaylistFolderID" may be missing. Throws RecordFormatError on any other shape; one
    // unreadable song fails the whole playlist.
    static PlaylistPtr fromJson(const nlohmann::json& json);
    // The same four keys, in that order; songs in the shape the reader takes.
    nlohmann::ordered_json toJson() const;

    // {id, name, playlistFolderId (null when none), songs: [song maps]}, for QML.
    QVariantMap toVariant() const;

    const QString id;
    const QString name;
    const std::optional<QString> playlistFolderId;
    const QList<SongPtr> songs;
};
