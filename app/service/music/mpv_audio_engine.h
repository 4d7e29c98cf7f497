#pragma once

#include "service/music/audio_engine.h"

#include <QHash>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct mpv_stream_cb_info;
struct MpvLibrary;
class FlightLatch;

// The audio engine over libmpv. One mpv player plays one sound at a time: loading a file
// replaces the previous one, and the voice of a sound is named by mpv's playlist entry id.
// A file queued to follow is appended to mpv's playlist, which opens it ahead of time and
// plays on into it from the same audio output (gapless), so songs change without a pause.
//
// The engine opens libmpv when it starts (see MpvLibrary); loading a file starts it when that
// has not happened yet.
//
// Output: the `audioOutput` option, else the environment's CORVANE_AUDIO_OUTPUT (tests use
// "null"), else the system's default output with the null output as the last resort, so a
// machine without a sound device still plays (silently).
class MpvAudioEngine : public AudioEngine {
    Q_OBJECT
public:
    struct Options {
        QString audioOutput; // mpv's "ao" list; empty: as described above
        bool untimed = false; // the null output plays as fast as it can decode (tests)
        // Further mpv options, set before it starts (tests: the PCM output's file).
        QList<QPair<QByteArray, QByteArray>> mpvOptions;
    };

    explicit MpvAudioEngine(Options options, QObject* parent = nullptr);
    explicit MpvAudioEngine(QObject* parent = nullptr) : MpvAudioEngine(Options{}, parent) { }
    ~MpvAudioEngine() override;

    QCoro::Task<> start() override;
    QCoro::Task<Handle> load(QString path) override;
    QCoro::Task<Handle> loadGrowing(GrowingFilePtr file) override;
    Handle play(Handle source) override;
    void setPause(Handle voice, bool paused) override;
    void stop(Handle voice) override;
    void releaseAllSources() override;
    Handle queueNext(Handle voice, QString path) override;
    void clearNext() override;
    bool isValidVoice(Handle voice) const override;
    void seek(Handle voice, std::chrono::microseconds position) override;
    std::chrono::microseconds position(Handle voice) const override;
    void fadeGlobalVolume(double target, std::chrono::milliseconds time) override;
    double globalVolume() const override { return m_volume; }
    void setVolumeLevelling(VolumeLevelling levelling) override;
    void setServerReplayGain(QString path, ReplayGain values) override;

    // The "ao" value in use.
    QString audioOutput() const { return m_audioOutput; }

private:
    struct PendingLoad {
        Handle entry = 0;
        bool loaded = false;
        QString error;
        std::shared_ptr<FlightLatch> latch;
    };

    // mpv's player, from the opened library; throws when mpv refuses.
    void startPlayer();
    QCoro::Task<Handle> loadTarget(QString path, QByteArray target);
    static int openGrowing(void* engine, char* uri, mpv_stream_cb_info* info);
    Q_INVOKABLE void drainEvents();
    void handleEvent(const mpv_event& event);
    void finishLoad(Handle entry, bool loaded, const QString& error);
    void setVolume(double volume);
    // False when mpv refused the command.
    bool command(std::initializer_list<const char*> args);
    // The gain for the file at `path` when its tags have none, under the levelling chosen.
    std::optional<double> untaggedGain(const QString& path) const;
    // mpv's exact seek of the file it plays; false when refused.
    bool seekTo(std::chrono::microseconds position);
    // Runs a loadfile command for the file at `path` (opened as `target`), with the options
    // of that file alone; the new playlist entry's id, or an error text.
    Handle loadFile(const QString& path, const QByteArray& target, const char* mode, QString* error);

    Options m_options;
    QString m_audioOutput;
    const MpvLibrary* m_lib = nullptr;
    mpv_handle* m_mpv = nullptr;
    std::shared_ptr<FlightLatch> m_starting; // while start() runs
    // The file still downloading that mpv may open, by the name it was loaded under (mpv's
    // thread looks it up).
    std::mutex m_growingMutex;
    QHash<QByteArray, GrowingFilePtr> m_growing;
    quint64 m_growingSerial = 0;
    QHash<Handle, std::shared_ptr<PendingLoad>> m_loads; // by playlist entry id
    Handle m_startedEntry = 0; // the entry mpv started last
    Handle m_loadedSource = 0; // the entry loaded and not yet released
    Handle m_voice = 0; // the entry that plays (or is paused); 0 when none
    Handle m_next = 0; // the entry queued to follow m_voice; 0 when none
    QString m_nextPath; // its file
    Handle m_dropped = 0; // the entry last queued to follow and then dropped
    Handle m_endedVoice = 0; // a voice that ended with a file queued after it, until mpv moves on
    std::chrono::microseconds m_endedAt{0};
    std::chrono::microseconds m_duration{0};
    std::optional<std::chrono::microseconds> m_heldPosition; // a seek until it lands; the position while paused
    // A seek of the voice that mpv could not take yet (its file started, not yet loaded): made
    // once the file is loaded.
    std::optional<std::chrono::microseconds> m_pendingSeek;
    bool m_paused = false;
    double m_volume = 1.0;
    VolumeLevelling m_levelling = VolumeLevelling::Off;
    QHash<QString, ReplayGain> m_serverGains; // by path
    QHash<Handle, QString> m_entryPaths; // the file of each entry loaded or queued
    QTimer m_fadeTimer;
    double m_fadeFrom = 1.0, m_fadeTo = 1.0;
    qint64 m_fadeStartMs = 0, m_fadeMs = 0;
};
