#pragma once

#include "model/song.h"
#include "service/lyrics/lyrics.h"
#include "util/cubit.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

class LyricsRepository;
class MusicPlayerCubit;
class PositionCubit;
class SettingsRepository;

// Where the lyrics of the song playing stand. QML reads it as LyricsStatus.NoSong, ...
namespace LyricsStatuses {
Q_NAMESPACE
QML_NAMED_ELEMENT(LyricsStatus)
enum class LyricsStatus {
    NoSong, // nothing plays
    Loading, // being looked for
    Synced, // found, with the time of every line
    Plain, // found, as text
    Missing, // the song has none
};
Q_ENUM_NS(LyricsStatus)
} // namespace LyricsStatuses

using LyricsStatus = LyricsStatuses::LyricsStatus;

struct LyricsState {
    static constexpr const char* kind = "LyricsState";
    LyricsStatus status = LyricsStatus::NoSong;
    QString songId; // the song the lyrics belong to
    Lyrics lyrics;
};

// The lyrics of the song playing, for the full player: looked for whenever another song
// starts (the answer for a song that is no longer playing is dropped), the line sung at the
// live position, and whether the listener shows them (kept in the settings file).
class LyricsCubit : public Cubit<LyricsState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(LyricsStatuses::LyricsStatus status READ status NOTIFY stateChanged)
    Q_PROPERTY(QStringList lines READ lines NOTIFY stateChanged)
    // The line sung now (synced lyrics); -1 before the first and for plain lyrics.
    Q_PROPERTY(int currentLine READ currentLine NOTIFY currentLineChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    LyricsCubit(LyricsRepository& repository, MusicPlayerCubit& player, PositionCubit& position,
                SettingsRepository& settings, QObject* parent = nullptr);
    static LyricsCubit* create(QQmlEngine*, QJSEngine*);

    LyricsStatus status() const { return state().status; }
    QStringList lines() const { return m_lines; }
    int currentLine() const { return m_currentLine; }
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    // Moves the song to where the line starts.
    Q_INVOKABLE QCoro::QmlTask seekToLine(int index);
    QCoro::Task<> seekToLineTask(int index);

Q_SIGNALS:
    void currentLineChanged();
    void shownChanged();

private:
    void onPlayerState();
    QCoro::Task<> load(quint64 serial, SongPtr song, QString localPath);
    void publish(LyricsState state);
    void updateCurrentLine();

    LyricsRepository& m_repository;
    MusicPlayerCubit& m_player;
    PositionCubit& m_position;
    SettingsRepository& m_settings;
    QStringList m_lines;
    int m_currentLine = -1;
    bool m_shown = false;
    quint64 m_serial = 0; // counts the songs looked for; an answer for an older one is dropped
    QString m_localPath;
};
