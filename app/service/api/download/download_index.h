#pragma once

#include <QHash>
#include <QString>

// What a download folder knows about its files beyond their names: the song's title and
// artist, written when a download completes. It lies beside that folder, in the server's own
// folder, as "download-index.json" ({"<file name>": {"title": ..., "artist": ...}}; see
// ServerStorage), so the download folder holds song files alone. It is rewritten whole
// (atomically) on every change. A missing or damaged index reads as empty: the files stay,
// shown by their names.
class DownloadIndex {
public:
    struct Entry {
        QString title;
        QString artist;
    };

    // `path`: the index file; empty for none (nothing is read or written).
    explicit DownloadIndex(QString path = {}) : m_path(std::move(path)) { }

    const QString& path() const { return m_path; }

    // The entry of a file name, or none.
    const Entry* find(const QString& fileName);
    // Records (or forgets) a file and writes the index. A failed write is logged and ignored:
    // the index only adds names to what is on disk.
    void put(const QString& fileName, Entry entry);
    void remove(const QString& fileName);
    void clear();

private:
    void load();
    void save();

    QString m_path;
    bool m_loaded = false;
    QHash<QString, Entry> m_entries;
};
