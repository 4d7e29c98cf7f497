#include "service/api/subsonic/subsonic_records.h"

#include "model/record_json.h"
#include "service/api/subsonic/subsonic_protocol.h"

namespace subsonic {

namespace {
[[noreturn]] void fail(const QString& why) { throw RecordFormatError(why.toStdString()); }

QString optionalText(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return QString();
    if (!it->is_string()) fail(QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

QString requiredId(const nlohmann::json& object)
{
    const auto it = object.find("id");
    if (it == object.end()) fail(QStringLiteral("a record has no \"id\""));
    return idText(*it);
}

// The elements of a list member; JSON renderings of some servers give one element alone.
QList<const nlohmann::json*> elements(const nlohmann::json& parent, const char* member)
{
    QList<const nlohmann::json*> out;
    if (!parent.is_object()) fail(QStringLiteral("an answer is not an object"));
    const auto it = parent.find(member);
    if (it == parent.end() || it->is_null()) return out;
    if (it->is_object()) return {&*it};
    if (!it->is_array()) fail(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(member)));
    for (const auto& element : *it) {
        if (!element.is_object()) fail(QStringLiteral("a list element is not an object"));
        out.append(&element);
    }
    return out;
}
} // namespace

SongPtr readSong(const nlohmann::json& child)
{
    if (!child.is_object()) fail(QStringLiteral("a song is not an object"));
    const QString id = requiredId(child);
    const auto title = child.find("title");
    if (title == child.end() || !title->is_string()) fail(QStringLiteral("a song has no title"));
    const QString suffix = optionalText(child, "suffix");
    QList<RemoteFilePtr> files;
    if (!suffix.isEmpty()) files.append(std::make_shared<const RemoteFile>(id, suffix));
    const auto cover = child.find("coverArt");
    const QString coverId = cover == child.end() || cover->is_null() ? QString() : idText(*cover);
    return std::make_shared<const Song>(id, QString::fromStdString(title->get<std::string>()),
                                        optionalText(child, "artist"), optionalText(child, "album"), coverId,
                                        std::move(files));
}

QList<SongPtr> readSongs(const nlohmann::json& parent, const char* member)
{
    QList<SongPtr> songs;
    for (const nlohmann::json* child : elements(parent, member)) songs.append(readSong(*child));
    return songs;
}

PlaylistPtr readPlaylist(const nlohmann::json& playlist)
{
    if (!playlist.is_object()) fail(QStringLiteral("a playlist is not an object"));
    return std::make_shared<const Playlist>(requiredId(playlist), optionalText(playlist, "name"),
                                            QString::fromLatin1(kRootFolderId), readSongs(playlist, "entry"));
}

PlaylistFolderPtr readPlaylists(const nlohmann::json& playlists)
{
    QList<PlaylistPtr> list;
    for (const nlohmann::json* playlist : elements(playlists, "playlist")) {
        list.append(std::make_shared<const Playlist>(requiredId(*playlist), optionalText(*playlist, "name"),
                                                     QString::fromLatin1(kRootFolderId), QList<SongPtr>{}));
    }
    return std::make_shared<const PlaylistFolder>(QString::fromLatin1(kRootFolderId), QString(),
                                                  QList<PlaylistFolderPtr>{}, std::move(list));
}

PlaylistFolderPtr emptyRoot()
{
    return std::make_shared<const PlaylistFolder>(QString::fromLatin1(kRootFolderId), QString(),
                                                  QList<PlaylistFolderPtr>{}, QList<PlaylistPtr>{});
}

} // namespace subsonic
