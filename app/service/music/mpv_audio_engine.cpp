#include "service/music/mpv_audio_engine.h"

#include "service/music/mpv_library.h"

#include "util/logging.h"
#include "util/shared_flight.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <stdexcept>
#include <vector>

namespace {

QString defaultAudioOutput()
{
    const QString fromEnvironment = qEnvironmentVariable("CORVANE_AUDIO_OUTPUT");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
#if defined(Q_OS_WIN)
    return QStringLiteral("wasapi,null");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("pulse,alsa,null");
#else
    return QString();
#endif
}

void setOption(const MpvLibrary& lib, mpv_handle* mpv, const char* name, const QByteArray& value)
{
    if (lib.mpv_set_option_string(mpv, name, value.constData()) < 0)
        qCWarning(lcPlayer) << "mpv does not take the option" << name << "=" << value;
}

// mpv's "replaygain" for a levelling.
const char* replayGainMode(VolumeLevelling levelling)
{
    switch (levelling) {
    case VolumeLevelling::BySong: return "track";
    case VolumeLevelling::ByAlbum: return "album";
    case VolumeLevelling::Off: break;
    }
    return "no";
}

void wakeUp(void* context)
{
    // An mpv thread: hand the events over to the engine's own thread.
    QMetaObject::invokeMethod(static_cast<MpvAudioEngine*>(context), "drainEvents", Qt::QueuedConnection);
}

QByteArray mpvTarget(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toUtf8(); // mpv takes UTF-8 paths on Windows
#else
    return QFile::encodeName(path);
#endif
}

// mpv's side of a file still downloading: its reads wait for the bytes still to come (on
// mpv's own thread, which stops waiting when mpv cancels them).
int64_t readGrowing(void* cookie, char* data, uint64_t size)
{
    const qint64 n = static_cast<GrowingFileReader*>(cookie)->read(
        data, qint64(std::min<uint64_t>(size, std::numeric_limits<qint32>::max())));
    return n < 0 ? int64_t(MPV_ERROR_GENERIC) : int64_t(n);
}

int64_t seekGrowing(void* cookie, int64_t offset)
{
    const qint64 at = static_cast<GrowingFileReader*>(cookie)->seek(offset);
    return at < 0 ? int64_t(MPV_ERROR_GENERIC) : int64_t(at);
}

int64_t sizeOfGrowing(void* cookie)
{
    const qint64 size = static_cast<GrowingFileReader*>(cookie)->size();
    return size < 0 ? int64_t(MPV_ERROR_UNSUPPORTED) : int64_t(size);
}

void closeGrowing(void* cookie) { delete static_cast<GrowingFileReader*>(cookie); }
void cancelGrowing(void* cookie) { static_cast<GrowingFileReader*>(cookie)->cancel(); }

constexpr char kGrowingScheme[] = "corvane-growing";

} // namespace

int MpvAudioEngine::openGrowing(void* engine, char* uri, mpv_stream_cb_info* info)
{
    auto* self = static_cast<MpvAudioEngine*>(engine);
    GrowingFilePtr file;
    {
        std::lock_guard lock(self->m_growingMutex);
        file = self->m_growing.value(QByteArray(uri));
    }
    if (!file) return MPV_ERROR_LOADING_FAILED;
    info->cookie = new GrowingFileReader(std::move(file));
    info->read_fn = &readGrowing;
    info->seek_fn = &seekGrowing;
    info->size_fn = &sizeOfGrowing;
    info->close_fn = &closeGrowing;
    info->cancel_fn = &cancelGrowing;
    return 0;
}

MpvAudioEngine::MpvAudioEngine(Options options, QObject* parent) : AudioEngine(parent), m_options(std::move(options))
{
    m_fadeTimer.setInterval(15);
    connect(&m_fadeTimer, &QTimer::timeout, this, [this] {
        const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_fadeStartMs;
        if (elapsed >= m_fadeMs) {
            m_fadeTimer.stop();
            setVolume(m_fadeTo);
        } else {
            setVolume(m_fadeFrom + (m_fadeTo - m_fadeFrom) * double(elapsed) / double(m_fadeMs));
        }
    });
}

MpvAudioEngine::~MpvAudioEngine()
{
    // Loads and starts still waiting end now (they fail), not never.
    for (const std::shared_ptr<PendingLoad>& pending : std::exchange(m_loads, {})) pending->latch->abandon();
    if (m_starting) m_starting->abandon();
    if (m_mpv) {
        m_lib->mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        m_lib->mpv_terminate_destroy(m_mpv);
    }
}

QCoro::Task<> MpvAudioEngine::start()
{
    if (m_mpv) co_return;
    // Calls while the first one runs wait for it and share its outcome.
    if (m_starting) {
        const std::shared_ptr<FlightLatch> latch = m_starting;
        const QPointer<MpvAudioEngine> self(this);
        const bool ended = co_await latch->wait(); // (abandoned: the engine is going)
        if (!ended || !self || !m_mpv) throw std::runtime_error("Cannot start the audio player");
        co_return;
    }
    const std::shared_ptr<FlightLatch> latch = m_starting = std::make_shared<FlightLatch>();
    const QPointer<MpvAudioEngine> self(this);
    std::exception_ptr failure;
    try {
        const MpvLibrary* library = co_await MpvLibrary::openInBackground();
        if (!self) co_return;
        m_lib = library;
        startPlayer();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    m_starting.reset();
    latch->release();
    if (failure) std::rethrow_exception(failure);
}

void MpvAudioEngine::startPlayer()
{
    // mpv refuses to start under a locale whose decimal separator is not ".".
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = m_lib->mpv_create();
    if (!m_mpv) throw std::runtime_error("Cannot create the audio player");

    m_audioOutput = m_options.audioOutput.isEmpty() ? defaultAudioOutput() : m_options.audioOutput;
    static constexpr std::pair<const char*, const char*> kOptions[] = {
        {"vid", "no"},
        {"audio-display", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"ytdl", "no"},
        // Nothing of a media player's front end: no scripts, no on-screen controls.
        {"load-scripts", "no"},
        {"osc", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"pause", "yes"},
        // A queued file is opened while the one before plays, and plays on from the same output.
        {"prefetch-playlist", "yes"},
        {"gapless-audio", "weak"},
        // Levelling: the tags' gain as it is, and never more than the peak allows ("no" lets
        // mpv lower the gain of a file whose peak would clip).
        {"replaygain-preamp", "0"},
        {"replaygain-clip", "no"},
    };
    for (const auto& [name, value] : kOptions) setOption(*m_lib, m_mpv, name, value);
    setOption(*m_lib, m_mpv, "replaygain", replayGainMode(m_levelling));
    for (const auto& [name, value] : m_options.mpvOptions) setOption(*m_lib, m_mpv, name.constData(), value);
    setOption(*m_lib, m_mpv, "volume", QByteArray::number(m_volume * 100.0));
    if (!m_audioOutput.isEmpty()) setOption(*m_lib, m_mpv, "ao", m_audioOutput.toUtf8());
    // (A shorter null-output buffer than the default makes mpv end 8 kHz files at once.)
    if (m_audioOutput.contains(QLatin1String("null")) && m_options.untimed)
        setOption(*m_lib, m_mpv, "ao-null-untimed", "yes");
    if (m_lib->mpv_initialize(m_mpv) < 0) {
        m_lib->mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        throw std::runtime_error("Cannot start the audio player");
    }
    m_lib->mpv_request_log_messages(m_mpv, "no");
    if (m_lib->mpv_stream_cb_add_ro(m_mpv, kGrowingScheme, this, &MpvAudioEngine::openGrowing) < 0)
        qCWarning(lcPlayer) << "files still downloading cannot play as they arrive";
    m_lib->mpv_set_wakeup_callback(m_mpv, &wakeUp, this);
    qCDebug(lcPlayer) << "audio engine started, output" << m_audioOutput;
}

bool MpvAudioEngine::command(std::initializer_list<const char*> args)
{
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    const int status = m_lib->mpv_command(m_mpv, argv.data());
    if (status < 0) qCDebug(lcPlayer) << "mpv command" << argv.front() << "failed:" << m_lib->mpv_error_string(status);
    return status >= 0;
}

QCoro::Task<AudioEngine::Handle> MpvAudioEngine::load(QString path)
{
    if (!m_mpv) co_await start();
    if (!QFileInfo(path).isFile()) throw std::runtime_error("Cannot load " + path.toStdString() + ": no such file");
    {
        std::lock_guard lock(m_growingMutex);
        m_growing.clear();
    }
    co_return co_await loadTarget(path, mpvTarget(path));
}

QCoro::Task<AudioEngine::Handle> MpvAudioEngine::loadGrowing(GrowingFilePtr file)
{
    if (!m_mpv) co_await start();
    if (!file || file->state() == GrowingFile::State::Failed) throw std::runtime_error("The download failed");
    if (file->state() == GrowingFile::State::Complete) co_return co_await load(file->finalPath());
    // mpv opens it through the scheme registered at start; the name says nothing of the file.
    const QByteArray target = QByteArray(kGrowingScheme) + "://" + QByteArray::number(++m_growingSerial);
    {
        std::lock_guard lock(m_growingMutex);
        m_growing.clear(); // only the file loaded last can still be opened
        m_growing.insert(target, file);
    }
    co_return co_await loadTarget(file->finalPath(), target);
}

QCoro::Task<AudioEngine::Handle> MpvAudioEngine::loadTarget(QString path, QByteArray target)
{
    int paused = 1;
    m_lib->mpv_set_property(m_mpv, "pause", MPV_FORMAT_FLAG, &paused);
    QString error;
    const Handle entry = loadFile(path, target, "replace", &error);
    if (entry == 0) throw std::runtime_error("Cannot load " + path.toStdString() + ": " + error.toStdString());
    m_next = 0;
    m_endedVoice = 0;

    // "replace" drops every earlier file, and one that mpv had not started yet ends without
    // any event: those loads fail now, in a later event of this thread.
    const QList<Handle> superseded = m_loads.keys();
    if (!superseded.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, superseded] {
                for (Handle earlier : superseded)
                    finishLoad(earlier, false, QStringLiteral("replaced by another file"));
            },
            Qt::QueuedConnection);
    }

    auto pending = std::make_shared<PendingLoad>();
    pending->entry = entry;
    pending->latch = std::make_shared<FlightLatch>();
    m_loads.insert(entry, pending);
    const std::shared_ptr<FlightLatch> latch = pending->latch; // stays alive while we wait
    co_await latch->wait(); // (abandoned with the engine: not loaded)
    if (!pending->loaded)
        throw std::runtime_error("Cannot load " + path.toStdString() + ": " + pending->error.toStdString());
    co_return entry;
}

AudioEngine::Handle MpvAudioEngine::loadFile(const QString& path, const QByteArray& file, const char* mode,
                                             QString* error)
{
    // The file's own options go with it: mpv sets them when the file starts and drops them when
    // it ends, so a gain changes exactly where one song hands over to the next. (mpv 0.35's
    // loadfile: url, flags, options.)
    QByteArray options;
    if (const std::optional<double> gain = untaggedGain(path))
        options = "replaygain-fallback=" + QByteArray::number(*gain, 'f', 2);
    const char* argv[] = {"loadfile", file.constData(), mode, options.isEmpty() ? nullptr : options.constData(),
                          nullptr};
    mpv_node result;
    const int status = m_lib->mpv_command_ret(m_mpv, argv, &result);
    if (status < 0) {
        *error = QString::fromUtf8(m_lib->mpv_error_string(status));
        return 0;
    }
    Handle entry = 0;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                entry = result.u.list->values[i].u.int64;
        }
    }
    m_lib->mpv_free_node_contents(&result);
    if (entry == 0) *error = QStringLiteral("the player gave no entry");
    if (qstrcmp(mode, "replace") == 0) m_entryPaths.clear();
    if (entry != 0) m_entryPaths.insert(entry, path);
    return entry;
}

AudioEngine::Handle MpvAudioEngine::queueNext(Handle voice, QString path)
{
    if (!isValidVoice(voice) || !QFileInfo(path).isFile()) return 0;
    clearNext();
    QString error;
    m_next = loadFile(path, mpvTarget(path), "append", &error);
    m_nextPath = m_next ? path : QString();
    if (m_next == 0) qCDebug(lcPlayer) << "cannot queue" << path << ":" << error;
    return m_next;
}

void MpvAudioEngine::clearNext()
{
    if (!m_mpv || m_next == 0) return;
    m_dropped = m_next;
    m_next = 0;
    command({"playlist-clear"}); // every entry but the one playing
}

void MpvAudioEngine::finishLoad(Handle entry, bool loaded, const QString& error)
{
    const std::shared_ptr<PendingLoad> pending = m_loads.take(entry);
    if (!pending) return;
    pending->loaded = loaded;
    pending->error = error;
    pending->latch->release();
}

AudioEngine::Handle MpvAudioEngine::play(Handle source)
{
    if (!m_mpv || source == 0 || source != m_loadedSource) throw std::runtime_error("The sound is no longer loaded");
    m_voice = source;
    m_heldPosition.reset();
    m_pendingSeek.reset();
    m_paused = false;
    int paused = 0;
    m_lib->mpv_set_property(m_mpv, "pause", MPV_FORMAT_FLAG, &paused);
    return m_voice;
}

void MpvAudioEngine::setPause(Handle voice, bool paused)
{
    if (!isValidVoice(voice)) return;
    // While paused the position stands still where the pause found it (mpv's own reading
    // still moves by the output's buffer for a moment).
    if (paused && !m_paused && !m_heldPosition) m_heldPosition = position(voice);
    m_paused = paused;
    if (!paused) m_heldPosition.reset();
    int flag = paused ? 1 : 0;
    m_lib->mpv_set_property(m_mpv, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvAudioEngine::stop(Handle voice)
{
    if (!isValidVoice(voice)) return;
    m_voice = 0;
    m_next = 0;
    m_endedVoice = 0;
    m_heldPosition.reset();
    m_pendingSeek.reset();
    command({"stop"});
}

void MpvAudioEngine::releaseAllSources()
{
    if (!m_mpv || m_loadedSource == 0) return;
    m_loadedSource = 0;
    m_voice = 0;
    m_next = 0;
    m_endedVoice = 0;
    command({"stop"});
}

bool MpvAudioEngine::isValidVoice(Handle voice) const { return m_mpv && voice != 0 && voice == m_voice; }

void MpvAudioEngine::seek(Handle voice, std::chrono::microseconds position)
{
    if (!isValidVoice(voice)) return;
    m_heldPosition = position;
    // Right after mpv went on into a following file, before that file is loaded, mpv refuses
    // a seek: it is made once the file is loaded, instead of being lost.
    if (seekTo(position)) m_pendingSeek.reset();
    else m_pendingSeek = position;
}

bool MpvAudioEngine::seekTo(std::chrono::microseconds position)
{
    const QByteArray seconds = QByteArray::number(double(position.count()) / 1e6, 'f', 6);
    return command({"seek", seconds.constData(), "absolute+exact"});
}

std::chrono::microseconds MpvAudioEngine::position(Handle voice) const
{
    if (!isValidVoice(voice)) return std::chrono::microseconds(0);
    // A seek that has not landed yet, or any seek while paused: the voice resumes from there.
    // (mpv reports the paused position less the output's buffer.)
    if (m_heldPosition) return *m_heldPosition;
    // The sound's own clock: what the output plays now, worked out at each call. (mpv's
    // time-pos only moves when its core wakes up, which at the end of the last file, all of it
    // decoded and handed to the output, can be not at all until the file ends.) Neither is
    // known for a moment after a seek: time-pos is the better guess there.
    double seconds = 0;
    if (m_lib->mpv_get_property(m_mpv, "audio-pts", MPV_FORMAT_DOUBLE, &seconds) < 0 &&
        m_lib->mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0)
        return std::chrono::microseconds(0);
    // (Below zero while the end of the previous file still sounds before a following one.)
    return std::chrono::microseconds(std::max<qint64>(0, qint64(std::floor(seconds * 1e6 + 0.5))));
}

void MpvAudioEngine::fadeGlobalVolume(double target, std::chrono::milliseconds time)
{
    m_fadeTimer.stop();
    if (time.count() <= 0) {
        setVolume(target);
        return;
    }
    m_fadeFrom = m_volume;
    m_fadeTo = target;
    m_fadeStartMs = QDateTime::currentMSecsSinceEpoch();
    m_fadeMs = time.count();
    m_fadeTimer.start();
}

void MpvAudioEngine::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (!m_mpv) return;
    double percent = m_volume * 100.0;
    m_lib->mpv_set_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void MpvAudioEngine::drainEvents()
{
    while (m_mpv) {
        mpv_event* event = m_lib->mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        handleEvent(*event);
    }
}

void MpvAudioEngine::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
        m_startedEntry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        const Handle ended = std::exchange(m_endedVoice, 0);
        if (ended != 0 && m_startedEntry == m_next) {
            // mpv went on into the queued file.
            m_voice = m_next;
            m_loadedSource = m_next;
            m_next = 0;
            Q_EMIT voiceFollowed(ended, m_voice);
            break;
        }
        if (ended != 0) Q_EMIT voiceEnded(ended, m_endedAt);
        // A file that was queued to follow and dropped just as mpv moved on to it: nobody
        // plays it. (A load on its way replaces it anyway.)
        if (m_startedEntry == m_dropped && m_loads.isEmpty()) {
            qCDebug(lcPlayer) << "stopping a file nobody asked for";
            command({"stop"});
        }
        break;
    }
    case MPV_EVENT_FILE_LOADED: {
        double seconds = 0;
        m_lib->mpv_get_property(m_mpv, "duration", MPV_FORMAT_DOUBLE, &seconds);
        m_duration = std::chrono::microseconds(qint64(seconds * 1e6));
        m_loadedSource = m_startedEntry;
        if (m_pendingSeek && m_startedEntry == m_voice) seekTo(*std::exchange(m_pendingSeek, std::nullopt));
        finishLoad(m_startedEntry, true, QString());
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (!m_paused) m_heldPosition.reset(); // a seek while playing has landed
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        const Handle entry = end->playlist_entry_id;
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            finishLoad(entry, false, QString::fromUtf8(m_lib->mpv_error_string(end->error)));
        } else {
            finishLoad(entry, false, QStringLiteral("replaced by another file"));
        }
        if (entry == m_next) m_next = 0; // it could not be opened
        if (entry == m_loadedSource) m_loadedSource = 0;
        if (entry == m_voice) {
            m_voice = 0;
            m_heldPosition.reset();
            m_pendingSeek.reset();
            if (end->reason == MPV_END_FILE_REASON_EOF && m_next != 0) {
                // The next event tells whether mpv goes on into the queued file (it starts) or
                // had already run out of files (it idles).
                m_endedVoice = entry;
                m_endedAt = m_duration;
            } else if (end->reason == MPV_END_FILE_REASON_EOF) {
                Q_EMIT voiceEnded(entry, m_duration);
            } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
                Q_EMIT voiceFailed(entry, QString::fromUtf8(m_lib->mpv_error_string(end->error)));
            }
        }
        break;
    }
    case MPV_EVENT_IDLE:
        if (const Handle ended = std::exchange(m_endedVoice, 0)) {
            m_next = 0;
            Q_EMIT voiceEnded(ended, m_endedAt);
        }
        break;
    default: break;
    }
}

std::optional<double> MpvAudioEngine::untaggedGain(const QString& path) const
{
    // (mpv applies its fallback gain whenever a file has no ReplayGain tags, levelling or not.)
    const auto values = m_serverGains.constFind(path);
    if (values == m_serverGains.cend()) return std::nullopt;
    return levellingGain(*values, m_levelling);
}

void MpvAudioEngine::setVolumeLevelling(VolumeLevelling levelling)
{
    if (levelling == m_levelling) return;
    m_levelling = levelling;
    if (!m_mpv) return; // set when it starts
    const char* mode = replayGainMode(levelling);
    m_lib->mpv_set_property(m_mpv, "replaygain", MPV_FORMAT_STRING, &mode);
    // The file playing takes its gain at once (mpv puts its own back when the file ends); the
    // one queued to follow is queued again with its own.
    const QString playing = m_entryPaths.value(m_voice);
    if (isValidVoice(m_voice) && m_serverGains.contains(playing)) {
        double gain = untaggedGain(playing).value_or(0.0);
        m_lib->mpv_set_property(m_mpv, "replaygain-fallback", MPV_FORMAT_DOUBLE, &gain);
    }
    if (m_next != 0 && m_serverGains.contains(m_nextPath) && isValidVoice(m_voice)) queueNext(m_voice, m_nextPath);
}

void MpvAudioEngine::setServerReplayGain(QString path, ReplayGain values)
{
    const std::optional<double> before = untaggedGain(path);
    if (values.isEmpty()) m_serverGains.remove(path);
    else m_serverGains.insert(path, values);
    // The file queued to follow takes the new gain with it.
    if (before != untaggedGain(path) && m_next != 0 && m_nextPath == path && isValidVoice(m_voice))
        queueNext(m_voice, path);
}
