/*
 * Presents one folder of a playlist tree as a flat list, subfolders first, then playlists. A new
 * root or a changed folder id leads to rebuild(), which looks the folder up in the tree and resets
 * the model. The row methods read only the folder held since then; while it is null, the list is
 * empty.
 */
#include "model/folder_model.h"

void FolderModel::setRoot(const PlaylistFolderRef& root)
{
    // Every new tree is a new root, even with the same contents: always rebuild.
    m_root = root;
    Q_EMIT rootChanged();
    rebuild();
}

void FolderModel::setFolderId(const QString& folderId)
{
    if (folderId == m_folderId) return;
    m_folderId = folderId;
    // Handlers of this signal still see the previous folder's rows; folderChanged follows once the
    // new ones are in place.
    Q_EMIT folderIdChanged();
    rebuild();
}

void FolderModel::rebuild()
{
    beginResetModel();
    // An empty id selects the root's own folder. The swap stays inside the reset, so views drop
    // their old indexes before the row count changes.
    m_folder = m_folderId.isEmpty() ? m_root.folder() : PlaylistFolder::find(m_root.folder(), m_folderId);
    endResetModel();
    Q_EMIT folderChanged();
}

int FolderModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_folder) return 0;
    return int(m_folder->folders.size() + m_folder->playlists.size());
}

QVariant FolderModel::data(const QModelIndex& index, int role) const
{
    if (!m_folder || !index.isValid() || index.row() >= rowCount()) return {};
    const qsizetype folderCount = m_folder->folders.size();
    const bool isFolder = index.row() < folderCount;
    const PlaylistFolderPtr folder = isFolder ? m_folder->folders.at(index.row()) : nullptr;
    // Playlist rows start after the folders: with 2 folders, row 3 is playlist 1.
    const PlaylistPtr playlist = isFolder ? nullptr : m_folder->playlists.at(index.row() - folderCount);
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return isFolder ? folder->name : playlist->name;
    case IdRole: return isFolder ? folder->id : playlist->id;
    case IsFolderRole: return isFolder;
    case FolderRole: return isFolder ? QVariant::fromValue(PlaylistFolderRef(folder)) : QVariant();
    default: return {};
    }
}

QHash<int, QByteArray> FolderModel::roleNames() const
{
    return {{NameRole, "name"}, {IdRole, "id"}, {IsFolderRole, "isFolder"}, {FolderRole, "folder"}};
}
