#pragma once

#include "model/record_refs.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The rows of one folder of the library tree, for a list view: first its sub-folders, then its
// playlists, in server order. Built by the screen from the loaded root and the id of the folder
// to show (empty for the root); the rows read the shared records directly, so a large tree is
// never converted as a whole.
//
//   FolderModel { root: PlaylistsCubit.state.rootFolder; folderId: page.folderId }
class FolderModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlaylistFolderRef root READ root WRITE setRoot NOTIFY rootChanged)
    Q_PROPERTY(QString folderId READ folderId WRITE setFolderId NOTIFY folderIdChanged)
    // False when folderId names no folder of the tree (or there is no tree).
    Q_PROPERTY(bool found READ found NOTIFY folderChanged)
    Q_PROPERTY(PlaylistFolderRef folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(int count READ count NOTIFY folderChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, IdRole, IsFolderRole, FolderRole };
    Q_ENUM(Role)

    explicit FolderModel(QObject* parent = nullptr) : QAbstractListModel(parent) { }

    PlaylistFolderRef root() const { return m_root; }
    void setRoot(const PlaylistFolderRef& root);
    QString folderId() const { return m_folderId; }
    void setFolderId(const QString& folderId);
    bool found() const { return m_folder != nullptr; }
    PlaylistFolderRef folder() const { return PlaylistFolderRef(m_folder); }
    int count() const { return rowCount(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void rootChanged();
    void folderIdChanged();
    void folderChanged();

private:
    void rebuild();

    PlaylistFolderRef m_root;
    QString m_folderId;
    PlaylistFolderPtr m_folder;
};
