#pragma once

#include "model/remote_file.h"
#include "model/replay_gain.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json_fwd.hpp>

#include <memory>

class Song;
using SongPtr = std::shared_ptr<const Song>;

// One song of the server's catalogue. The album's title and id and the artist's name are
// copied flat out of the song's nested "Album" object. Immutable; shared by pointer.
class Song {
public:
    Song(QString id, QString title, QString artist, QString albumTitle, QString albumId, QList<RemoteFilePtr> songFiles,
         ReplayGain replayGain = {})
        : id(std::move(id)), title(std::move(title)), artist(std::move(artist)), albumTitle(std::move(albumTitle)),
          albumId(std::move(albumId)), songFiles(std::move(songFiles)), replayGain(replayGain)
    {
    }
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    // Reads {"ID", "Title", "Album": {"ID", "Title", "Artist": {"Name"}}, "SongFiles": [...]};
    // "SongFiles" may be missing or null. Throws RecordFormatError on any other shape.
    static SongPtr fromJson(const nlohmann::json& json);

    // {id, title, artist, albumTitle, albumId, songFiles: [{id, format}]}, for QML.
    QVariantMap toVariant() const;

    const QString id;
    const QString title;
    const QString artist;
    const QString albumTitle;
    const QString albumId; // the key of the album's cover art
    const QList<RemoteFilePtr> songFiles; // in server order
    // What the server says of the song's loudness (Subsonic-compatible servers only), for
    // files whose tags say nothing.
    const ReplayGain replayGain;
};
