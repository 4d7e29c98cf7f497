/*
 * Turns a playlist into and out of JSON, and into a map for QML. Reading goes through the
 * record_json helpers, which throw on a wrong shape, so fromJson gives a Playlist only once its
 * fields have passed. Writing builds ordered_json, whose keys keep the order in which they are
 * added.
 */
#include "model/playlist.h"

#include "model/record_json.h"

#include <QVariantList>

namespace {
std::string utf8(const QString& text) { return text.toStdString(); }

// Songs are written only as part of a playlist, in the shape Song::fromJson reads.
nlohmann::ordered_json songToJson(const Song& song)
{
    // Starting from array() makes a song without files write [] and not null.
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const RemoteFilePtr& file : song.songFiles)
        files.push_back({{"ID", utf8(file->id)}, {"Format", utf8(file->format)}});
    // nlohmann makes an object of a brace list whose items are all pairs led by a string, so the
    // double braces around "Name" matter: with single ones "Artist" would become an array of two
    // strings.
    return {{"ID", utf8(song.id)},
            {"Title", utf8(song.title)},
            {"Album",
             {{"ID", utf8(song.albumId)}, {"Title", utf8(song.albumTitle)}, {"Artist", {{"Name", utf8(song.artist)}}}}},
            {"SongFiles", std::move(files)}};
}
} // namespace

PlaylistPtr Playlist::fromJson(const nlohmann::json& json)
{
    using namespace record_json;
    constexpr const char* record = "Playlist";
    requireObject(json, record);
    std::optional<QString> folderId;
    const auto folder = json.find("PlaylistFolderID");
    // A missing key and null both mean no folder, while an empty string is kept as an id.
    if (folder != json.end() && !folder->is_null()) {
        if (!folder->is_string())
            throw RecordFormatError(std::string(record) + ": \"PlaylistFolderID\" must be a string or null, got " +
                                    folder->type_name());
        folderId = toQString(folder->get_ref<const std::string&>());
    }
    return std::make_shared<const Playlist>(requireString(json, "ID", record), requireString(json, "Name", record),
                                            std::move(folderId),
                                            readList<QList<SongPtr>>(json, "Songs", record, &Song::fromJson));
}

nlohmann::ordered_json Playlist::toJson() const
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SongPtr& song : songs) list.push_back(songToJson(*song));
    nlohmann::ordered_json json;
    json["ID"] = utf8(id);
    json["Name"] = utf8(name);
    // The key is written even without a folder, as null, which fromJson reads back as none.
    json["PlaylistFolderID"] = playlistFolderId ? nlohmann::ordered_json(utf8(*playlistFolderId)) : nullptr;
    json["Songs"] = std::move(list);
    return json;
}

QVariantMap Playlist::toVariant() const
{
    QVariantList list;
    list.reserve(songs.size());
    for (const SongPtr& song : songs) list.append(song->toVariant());
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("playlistFolderId"), playlistFolderId ? QVariant(*playlistFolderId) : QVariant()},
            {QStringLiteral("songs"), list}};
}
