#include "service/music/growing_file.h"

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

using namespace std::chrono;

namespace {
// How long a reader sleeps at the current end before it looks at the file again: bytes can
// be on disk before the download side has said so.
constexpr milliseconds kPollSlice{10};
} // namespace

GrowingFile::GrowingFile(QString partialPath, QString finalPath)
    : m_partialPath(std::move(partialPath)), m_finalPath(std::move(finalPath))
{
}

void GrowingFile::setProgress(qint64 received, qint64 total)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Growing) return;
        m_received = received;
        m_total = total;
    }
    m_changed.notify_all();
}

void GrowingFile::finish(bool ok)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Growing) return;
        m_state = ok ? State::Complete : State::Failed;
    }
    m_changed.notify_all();
}

GrowingFile::State GrowingFile::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

qint64 GrowingFile::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

qint64 GrowingFile::total() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

void GrowingFile::waitForChange(milliseconds slice, const std::atomic<bool>& stop) const
{
    std::unique_lock lock(m_mutex);
    if (stop || m_state != State::Growing) return;
    const qint64 received = m_received;
    m_changed.wait_for(lock, slice, [&] { return stop || m_state != State::Growing || m_received != received; });
}

void GrowingFile::wakeReaders() { m_changed.notify_all(); }

GrowingFileReader::GrowingFileReader(GrowingFilePtr file) : m_file(std::move(file)) { }

void GrowingFileReader::cancel()
{
    m_cancelled = true;
    m_file->wakeReaders();
}

bool GrowingFileReader::open()
{
    const auto openPath = [this](const QString& path) {
#ifdef Q_OS_WIN
        // Shared for deletion too, so that the download can still rename the file it writes
        // while it is being read.
        const HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            return false;
        }
        return m_handle.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
#else
        m_handle.setFileName(path);
        return m_handle.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
#endif
    };
    while (!m_handle.isOpen()) {
        if (m_cancelled) return false;
        const GrowingFile::State state = m_file->state();
        if (state == GrowingFile::State::Failed) return false;
        // Complete: the partial file has taken its final name.
        if (state == GrowingFile::State::Complete) return openPath(m_file->finalPath());
        if (openPath(m_file->partialPath())) break;
        // Not created yet, or renamed just now: look again once something changed.
        m_file->waitForChange(kPollSlice, m_cancelled);
    }
    return m_handle.seek(m_offset);
}

qint64 GrowingFileReader::read(char* data, qint64 size)
{
    if (size <= 0) return 0;
    if (!m_handle.isOpen() && !open()) return -1;
    while (!m_cancelled) {
        // Read the state before the file: a download that is complete has written everything.
        const GrowingFile::State state = m_file->state();
        const qint64 n = m_handle.read(data, size);
        if (n < 0) return -1;
        if (n > 0) {
            m_offset += n;
            return n;
        }
        if (state == GrowingFile::State::Complete) return 0;
        if (state == GrowingFile::State::Failed) return -1;
        m_file->waitForChange(kPollSlice, m_cancelled);
        // (An unbuffered file reads again from the same offset.)
        if (!m_handle.seek(m_offset)) return -1;
    }
    return -1;
}

qint64 GrowingFileReader::seek(qint64 offset)
{
    if (offset < 0 || m_cancelled) return -1;
    const qint64 total = m_file->total();
    if (total >= 0 && offset > total) return -1;
    m_offset = offset;
    if (m_handle.isOpen() && !m_handle.seek(offset)) return -1;
    return offset;
}
