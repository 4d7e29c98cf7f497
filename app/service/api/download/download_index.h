#pragma once

#include <QHash>
#include <QString>

// What the download folder knows about its files beyond their names: the song's title and
// artist, written when a download completes. It lies beside the files as ".index.json"
// ({"<file name>": {"title": ..., "artist": ...}}) and is rewritten whole (atomically) on every
// change. A missing or damaged index reads as empty: the files stay, shown by their names.
class DownloadIndex {
public:
    struct Entry {
        QString title;
        QString artist;
    };

    explicit DownloadIndex(QString folder) : m_folder(std::move(folder)) { }

    static QString fileName() { return QStringLiteral(".index.json"); }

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

    QString m_folder;
    bool m_loaded = false;
    QHash<QString, Entry> m_entries;
};
