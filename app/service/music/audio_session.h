#pragma once

#include <QObject>

// The platform's audio session: what the system tells a media player about the sound output.
// Desktop platforms send no events; the interface keeps the player's reactions in one place.
class AudioSession : public QObject {
    Q_OBJECT
public:
    enum class InterruptionType { pause, duck, unknown };

    using QObject::QObject;

    // Configures the session for music playback (playback category, media usage, focus "gain").
    virtual void configureForMusic() { }
    virtual void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }

Q_SIGNALS:
    // The output device went away (headphones unplugged).
    void becomingNoisy();
    // Another program took or gave back the sound output.
    void interruption(bool begin, AudioSession::InterruptionType type);

private:
    bool m_active = false;
};

// The desktop audio session: accepts every call and never sends an event.
class DesktopAudioSession : public AudioSession {
    Q_OBJECT
public:
    using AudioSession::AudioSession;
};
