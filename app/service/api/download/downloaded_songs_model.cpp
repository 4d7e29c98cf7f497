/*
 * Presents a snapshot of the download service's stored files as a list model and turns their sizes
 * into text. Setting the cubit connects to the service's storedFilesChanged, and each such signal
 * replaces the whole snapshot. Removals only ask the service; the rows change when that signal
 * comes back.
 */
#include "service/api/download/downloaded_songs_model.h"

#include "service/api/download/download_cubit.h"
#include "util/logging.h"

#include <QLocale>

void DownloadedSongsModel::setDownloads(DownloadCubit* downloads)
{
    if (m_downloads == downloads) return;
    // The old connection goes first, or the previous cubit's service would keep triggering reload.
    disconnect(m_connection);
    m_downloads = downloads;
    if (downloads)
        m_connection =
            connect(&downloads->service(), &DownloadService::storedFilesChanged, this, &DownloadedSongsModel::reload);
    Q_EMIT downloadsChanged();
    reload();
}

void DownloadedSongsModel::reload()
{
    // m_files may change only between the begin and end calls, as views drop their indexes there.
    // count, totalBytes and summary all derive from it, so one summaryChanged serves the three.
    beginResetModel();
    m_files = m_downloads ? m_downloads->service().storedFiles() : QList<DownloadService::StoredFile>();
    endResetModel();
    Q_EMIT summaryChanged();
}

QVariant DownloadedSongsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_files.size()) return {};
    const DownloadService::StoredFile& f = m_files.at(index.row());
    switch (role) {
    case FileNameRole: return f.fileName;
    case Qt::DisplayRole:
    case TitleRole: return f.title;
    case ArtistRole: return f.artist;
    case BytesRole: return f.bytes;
    case SizeTextRole: return formatSize(f.bytes);
    default: return {};
    }
}

QHash<int, QByteArray> DownloadedSongsModel::roleNames() const
{
    return {{FileNameRole, "fileName"},
            {TitleRole, "title"},
            {ArtistRole, "artist"},
            {BytesRole, "bytes"},
            {SizeTextRole, "sizeText"}};
}

qint64 DownloadedSongsModel::totalBytes() const
{
    qint64 total = 0;
    for (const auto& f : m_files) total += f.bytes;
    return total;
}

QString DownloadedSongsModel::summary() const
{
    if (m_files.isEmpty()) return QStringLiteral("No songs downloaded");
    const QString songs =
        m_files.size() == 1 ? QStringLiteral("1 song") : QStringLiteral("%1 songs").arg(m_files.size());
    return songs + QStringLiteral(" \u00b7 ") + formatSize(totalBytes());
}

QString DownloadedSongsModel::formatSize(qint64 bytes)
{
    // From 1024 bytes up the loop runs at least once, so unit is a valid index: 1536 gives 1.5
    // with unit 0, "1.5 KB". Division stops at TB, however large the number.
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), QLatin1String(units[unit]));
}

QCoro::QmlTask DownloadedSongsModel::remove(const QString& fileName) { return removeTask(fileName); }

// Takes the name by value because the coroutine outlives the caller's reference. A failure is
// logged and swallowed, so the QML task still finishes normally.
QCoro::Task<> DownloadedSongsModel::removeTask(QString fileName)
{
    if (!m_downloads) co_return;
    try {
        co_await m_downloads->service().removeStored(fileName);
    } catch (const std::exception& e) {
        qCWarning(lcHttp) << "cannot remove" << fileName << ":" << e.what();
    }
}

int DownloadedSongsModel::removeAll() { return m_downloads ? m_downloads->service().removeAll() : 0; }
