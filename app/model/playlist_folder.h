#pragma once

#include "model/playlist.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json_fwd.hpp>

#include <memory>

class PlaylistFolder;
using PlaylistFolderPtr = std::shared_ptr<const PlaylistFolder>;

// One folder of the user's library tree: its sub-folders and its playlists, to any depth, in
// server order. The tree has one root folder, whose id is the parent of items created without
// one. Immutable; shared by pointer.
class PlaylistFolder {
public:
    PlaylistFolder(QString id, QString name, QList<PlaylistFolderPtr> folders, QList<PlaylistPtr> playlists)
        : id(std::move(id)), name(std::move(name)), folders(std::move(folders)), playlists(std::move(playlists))
    {
    }
    PlaylistFolder(const PlaylistFolder&) = delete;
    PlaylistFolder& operator=(const PlaylistFolder&) = delete;

    // Reads {"ID", "Name", "Folders": [...], "Playlists": [...]}; the lists may be missing or
    // null. Throws RecordFormatError on any other shape; one unreadable sub-folder or playlist
    // fails the whole tree.
    static PlaylistFolderPtr fromJson(const nlohmann::json& json);
    // The same four keys, in that order, sub-folders and playlists written recursively.
    nlohmann::ordered_json toJson() const;

    // The folder with this id in the tree below and including `folder` (depth first, each
    // level in order), or nullptr.
    static PlaylistFolderPtr find(const PlaylistFolderPtr& folder, const QString& folderId);

    // {id, name, folderCount, playlistCount}: shallow, so that a large tree costs nothing
    // here; the rows of one folder come from FolderModel.
    QVariantMap toVariant() const;

    const QString id;
    const QString name;
    const QList<PlaylistFolderPtr> folders;
    const QList<PlaylistPtr> playlists;
};
