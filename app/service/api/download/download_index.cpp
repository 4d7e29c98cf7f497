/*
 * Keeps a map from file name to title and artist in memory and mirrors it to a JSON file. The
 * first lookup or change reads the file; later ones work on the map alone, and a change writes the
 * map back out. Entries that load skips are therefore gone from the file after the next save.
 */
#include "service/api/download/download_index.h"

#include "util/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
constexpr qint64 kMaxIndexBytes = 16 * 1024 * 1024; // far beyond any real index: refuse to read more
}

const DownloadIndex::Entry* DownloadIndex::find(const QString& fileName)
{
    load();
    auto it = m_entries.constFind(fileName);
    // Points into the hash, so it holds only until the next put, remove or clear.
    return it == m_entries.constEnd() ? nullptr : &*it;
}

void DownloadIndex::put(const QString& fileName, Entry entry)
{
    // Loading comes first because save writes only what the map holds: entries still unread would
    // be lost.
    load();
    m_entries.insert(fileName, std::move(entry));
    save();
}

void DownloadIndex::remove(const QString& fileName)
{
    load();
    if (m_entries.remove(fileName)) save();
}

void DownloadIndex::clear()
{
    // Counts as loaded, so a file that could not be deleted does not bring its entries back.
    m_loaded = true;
    m_entries.clear();
    if (!m_path.isEmpty()) QFile::remove(m_path);
}

void DownloadIndex::load()
{
    if (m_loaded) return;
    // Set before reading, so a failed read is not repeated on each lookup.
    m_loaded = true;
    QFile file(m_path);
    if (!file.exists() || file.size() > kMaxIndexBytes || !file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        qCWarning(lcHttp) << "the download index is damaged; files are listed by their names";
        return;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject()) continue;
        const QJsonObject e = it.value().toObject();
        // A title is required, but a missing artist just becomes an empty string.
        if (!e.value(QLatin1String("title")).isString()) continue;
        m_entries.insert(it.key(),
                         {e.value(QLatin1String("title")).toString(), e.value(QLatin1String("artist")).toString()});
    }
}

void DownloadIndex::save()
{
    QJsonObject object;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
        object.insert(it.key(),
                      QJsonObject{{QStringLiteral("title"), it->title}, {QStringLiteral("artist"), it->artist}});
    if (m_path.isEmpty()) return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    // Until commit succeeds, the earlier index stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit())
        qCWarning(lcHttp) << "cannot write the download index:" << file.errorString();
}
