#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// A song file still arriving: the partial file a download writes beside its target, which a
// player reads while it grows. The download side (UI thread) reports the size, the bytes on
// disk and the end; a reader (the audio engine's own thread) waits at the current end for
// what is still to come instead of taking it for the end of the sound.
class GrowingFile {
public:
    enum class State { Growing, Complete, Failed };

    // `partialPath`: where the body grows; `finalPath`: the name it takes once whole.
    GrowingFile(QString partialPath, QString finalPath);

    const QString& partialPath() const { return m_partialPath; }
    const QString& finalPath() const { return m_finalPath; }

    // Download side.
    void setProgress(qint64 received, qint64 total);
    // The download ended: the whole file lies at the final path (ok), or it never will.
    void finish(bool ok);

    State state() const;
    qint64 received() const;
    // The whole file's size; -1 while unknown.
    qint64 total() const;

    // Waits (at most `slice`) for a change of progress or state, or for `stop`.
    void waitForChange(std::chrono::milliseconds slice, const std::atomic<bool>& stop) const;
    void wakeReaders();

private:
    const QString m_partialPath;
    const QString m_finalPath;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    State m_state = State::Growing;
    qint64 m_received = 0;
    qint64 m_total = -1;
};

using GrowingFilePtr = std::shared_ptr<GrowingFile>;

// One reader of a growing file, used from a single thread (cancel() from any): reads wait at
// the current end while the download goes on, and report the end of the file only once the
// download is complete. The file is opened at the first read, from the partial file or, once
// the download has renamed it, from the final one; an open file survives that rename.
class GrowingFileReader {
public:
    explicit GrowingFileReader(GrowingFilePtr file);

    // Up to `size` bytes at the current offset; 0 at the end of the whole file, -1 when the
    // download failed, the file cannot be read, or the reader was cancelled.
    qint64 read(char* data, qint64 size);
    // Moves to `offset` (bytes still to come are waited for at the next read); the new offset
    // or -1.
    qint64 seek(qint64 offset);
    // The whole file's size, or -1 while not known.
    qint64 size() const { return m_file->total(); }
    // Ends every wait at once: reads and seeks fail from now on.
    void cancel();

private:
    bool open();

    GrowingFilePtr m_file;
    QFile m_handle;
    qint64 m_offset = 0;
    std::atomic<bool> m_cancelled{false};
};
