/*
 * Builds a song from nested JSON, flattening its album and artist into plain texts, and turns it
 * into a map for QML. The song's files go through RemoteFile's own conversions both ways.
 */
#include "model/song.h"

#include "model/record_json.h"

#include <QVariantList>

SongPtr Song::fromJson(const nlohmann::json& json)
{
    using namespace record_json;
    constexpr const char* record = "Song";
    requireObject(json, record);
    const nlohmann::json& album = requireObjectAt(json, "Album", record);
    const nlohmann::json& artist = requireObjectAt(album, "Artist", "Song album");
    // The last constructor argument is left out, so a song read here has an empty replayGain.
    return std::make_shared<const Song>(
        requireString(json, "ID", record), requireString(json, "Title", record),
        requireString(artist, "Name", "Song artist"), requireString(album, "Title", "Song album"),
        requireString(album, "ID", "Song album"),
        readList<QList<RemoteFilePtr>>(json, "SongFiles", record, &RemoteFile::fromJson));
}

QVariantMap Song::toVariant() const
{
    QVariantList files;
    files.reserve(songFiles.size());
    for (const RemoteFilePtr& file : songFiles) files.append(file->toVariant());
    // replayGain isn't in the map, so QML can't read it from here.
    return {{QStringLiteral("id"), id},           {QStringLiteral("title"), title},
            {QStringLiteral("artist"), artist},   {QStringLiteral("albumTitle"), albumTitle},
            {QStringLiteral("albumId"), albumId}, {QStringLiteral("songFiles"), files}};
}
