#pragma once

#include "service/music/growing_file.h"
#include "service/music/volume_levelling.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <stdexcept>

// Thrown by an engine that cannot run on this machine at all (its library is missing); what()
// tells the listener what is wrong and how to mend it.
class AudioEngineUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sound output the player drives. A loaded file is a source; playing a source gives a
// voice, named by its handle, which can be paused, moved and stopped. Every call runs on the
// UI thread; only loading waits.
class AudioEngine : public QObject {
    Q_OBJECT
public:
    using Handle = qint64;

    using QObject::QObject;

    // Starts the engine with its default settings. Throws std::runtime_error when it cannot,
    // AudioEngineUnavailable when it never will.
    virtual QCoro::Task<> start() = 0;

    // Loads a local file and returns its source. Throws std::runtime_error when the file cannot
    // be loaded (missing, unsupported, damaged).
    virtual QCoro::Task<Handle> load(QString path) = 0;
    // Loads a file that is still downloading: its sound starts from what has arrived and waits
    // for the rest. A complete file loads as with load. Throws as load does, and when the
    // download failed.
    virtual QCoro::Task<Handle> loadGrowing(GrowingFilePtr file) = 0;
    // Starts a loaded source at once, at full volume, once; returns the voice's handle.
    virtual Handle play(Handle source) = 0;
    virtual void setPause(Handle voice, bool paused) = 0;
    // Silences and ends a voice.
    virtual void stop(Handle voice) = 0;
    // Frees every loaded source, and the file queued to follow.
    virtual void releaseAllSources() = 0;
    // Queues a local file to follow the voice: when the voice's sound ends, the file plays on
    // from the same output with no gap, and `voiceFollowed` names its voice. One file follows
    // at a time; queuing another replaces it. Returns the file's handle, or 0 when the voice is
    // not playing.
    virtual Handle queueNext(Handle voice, QString path) = 0;
    // Drops the file queued to follow, if any: the voice then ends with `voiceEnded`.
    virtual void clearNext() = 0;
    // False once the voice has ended or was stopped.
    virtual bool isValidVoice(Handle voice) const = 0;
    virtual void seek(Handle voice, std::chrono::microseconds position) = 0;
    virtual std::chrono::microseconds position(Handle voice) const = 0;
    // Fades the volume of all output to `target` (0 to 1) over `time`.
    virtual void fadeGlobalVolume(double target, std::chrono::milliseconds time) = 0;
    virtual double globalVolume() const = 0;
    // Evens out the loudness of songs by the ReplayGain values in their files' tags, with no
    // pre-amplification and lowered where a peak would clip; at once for the file playing.
    virtual void setVolumeLevelling(VolumeLevelling levelling) { Q_UNUSED(levelling) }
    // The ReplayGain values a server gives for the file at `path`, used when the file's tags
    // carry none (empty: none). Taken whenever the file is loaded or queued from then on, and
    // so with the file: exactly where it starts.
    virtual void setServerReplayGain(QString path, ReplayGain values)
    {
        Q_UNUSED(path)
        Q_UNUSED(values)
    }

Q_SIGNALS:
    // A voice played to the end of its sound; `end` is the position where it stopped.
    void voiceEnded(AudioEngine::Handle voice, std::chrono::microseconds end);
    // A voice played to the end of its sound and the file queued after it goes on as `next`.
    void voiceFollowed(AudioEngine::Handle ended, AudioEngine::Handle next);
    // A voice stopped because its file could not be played on (it failed to open or decode).
    void voiceFailed(AudioEngine::Handle voice, QString error);
};
