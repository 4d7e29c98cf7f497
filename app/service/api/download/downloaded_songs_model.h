#pragma once

#include "service/api/download/download_cubit.h"
#include "service/api/download/download_service.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

// The songs on disk, for the downloads page and the settings row: one row per file in the
// download folder (roles fileName, title, artist, bytes, sizeText), how many and how much
// space. It follows the download service: a download arriving or a file removed updates it.
class DownloadedSongsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DownloadCubit* downloads READ downloads WRITE setDownloads NOTIFY downloadsChanged)
    Q_PROPERTY(int count READ count NOTIFY summaryChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY summaryChanged)
    // "3 songs · 12.4 MB", "No songs downloaded".
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
public:
    enum Role { FileNameRole = Qt::UserRole + 1, TitleRole, ArtistRole, BytesRole, SizeTextRole };

    using QAbstractListModel::QAbstractListModel;

    DownloadCubit* downloads() const { return m_downloads; }
    void setDownloads(DownloadCubit* downloads);

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_files.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_files.size()); }
    qint64 totalBytes() const;
    QString summary() const;

    // Removes the file of that row; the list follows.
    Q_INVOKABLE QCoro::QmlTask remove(const QString& fileName);
    // Removes every downloaded file; returns how many could not be removed.
    Q_INVOKABLE int removeAll();

    // "512 B", "1.5 KB", "12.4 MB", "1.2 GB".
    static QString formatSize(qint64 bytes);

Q_SIGNALS:
    void downloadsChanged();
    void summaryChanged();

private:
    void reload();
    QCoro::Task<> removeTask(QString fileName);

    QPointer<DownloadCubit> m_downloads;
    QList<DownloadService::StoredFile> m_files;
    QMetaObject::Connection m_connection;
};
