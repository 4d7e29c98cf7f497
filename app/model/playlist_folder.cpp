/*
 * Reads, writes and searches the library tree by recursion over sub-folders: a folder deals with
 * its own two strings and leaves the rest to its children and to Playlist. The call depth
 * therefore follows the nesting of the folders.
 */
#include "model/playlist_folder.h"

#include "model/record_json.h"

PlaylistFolderPtr PlaylistFolder::fromJson(const nlohmann::json& json)
{
    using namespace record_json;
    constexpr const char* record = "PlaylistFolder";
    requireObject(json, record);
    return std::make_shared<const PlaylistFolder>(
        requireString(json, "ID", record), requireString(json, "Name", record),
        readList<QList<PlaylistFolderPtr>>(json, "Folders", record, &PlaylistFolder::fromJson),
        readList<QList<PlaylistPtr>>(json, "Playlists", record, &Playlist::fromJson));
}

nlohmann::ordered_json PlaylistFolder::toJson() const
{
    nlohmann::ordered_json subFolders = nlohmann::ordered_json::array();
    for (const PlaylistFolderPtr& folder : folders) subFolders.push_back(folder->toJson());
    nlohmann::ordered_json lists = nlohmann::ordered_json::array();
    for (const PlaylistPtr& playlist : playlists) lists.push_back(playlist->toJson());
    nlohmann::ordered_json json;
    json["ID"] = id.toStdString();
    json["Name"] = name.toStdString();
    json["Folders"] = std::move(subFolders);
    json["Playlists"] = std::move(lists);
    return json;
}

PlaylistFolderPtr PlaylistFolder::find(const PlaylistFolderPtr& folder, const QString& folderId)
{
    // Covers both a null tree and a match on the folder itself. With a root holding A (which holds
    // C) and B, looking for C visits the root, A and C but not B; if an id occurs twice, the first
    // in that order wins.
    if (!folder || folder->id == folderId) return folder;
    for (const PlaylistFolderPtr& child : folder->folders)
        if (PlaylistFolderPtr found = find(child, folderId)) return found;
    return nullptr;
}

QVariantMap PlaylistFolder::toVariant() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("folderCount"), folders.size()},
            {QStringLiteral("playlistCount"), playlists.size()}};
}
