/*
 * Follows one pass at a time and adds up the stretches of the song that were played. Both
 * observe() and advance() first call runTo(), which turns the clock time since the last call into
 * a heard span, and then check(), which hands out the pass's play once. Both expect times from the
 * same clock, since m_since carries over from call to call.
 */
#include "service/plays/play_counter.h"

#include <algorithm>

using namespace std::chrono;

PlayCounter::Step PlayCounter::observe(const ControllerState& state, qint64 nowMs)
{
    Step step;
    // The time up to now belongs to the old position and playing state, so it is added before the
    // snapshot overwrites them.
    runTo(nowMs);
    step.counted = check(); // the pass that was playing, before a new one replaces it
    if (state.starts != m_starts && state.currentSong) {
        Pass pass;
        pass.song = state.currentSong;
        pass.play.songId = state.currentSong->id;
        pass.play.title = state.currentSong->title;
        pass.play.artist = state.currentSong->artist;
        pass.play.album = state.currentSong->albumTitle;
        pass.play.startedAtMs = nowMs;
        m_pass = std::move(pass);
        step.nowPlaying = m_pass->play;
        m_position = state.position;
    } else if (state.jumps != m_jumps) {
        m_position = state.position;
    }
    m_starts = state.starts;
    m_jumps = state.jumps;
    // The length may be known only once the file has arrived.
    if (m_pass && state.currentSong == m_pass->song && state.mediaItem && state.mediaItem->duration > 0ms) {
        m_pass->play.duration = state.mediaItem->duration;
        // nowPlaying was copied from the pass before the length was set, so it needs the length
        // too.
        if (step.nowPlaying) step.nowPlaying->duration = state.mediaItem->duration;
    }
    m_playing = state.isPlaying && m_pass;
    m_since = nowMs;
    // A length that arrives late can complete a pass at once: with 100 s already heard, a length
    // of 180 s puts the mark at 90 s.
    if (!step.counted) step.counted = check();
    return step;
}

PlayCounter::Step PlayCounter::advance(qint64 nowMs)
{
    runTo(nowMs);
    return {check(), std::nullopt};
}

void PlayCounter::runTo(qint64 nowMs)
{
    if (!m_pass || !m_playing) {
        m_since = nowMs;
        return;
    }
    // A clock that was set back adds nothing instead of moving the position backwards.
    milliseconds to = m_position + milliseconds(std::max<qint64>(0, nowMs - m_since));
    // Time past the end is not heard: at 170 s of a 180 s song, 20 s on the clock add 10 s.
    if (m_pass->play.duration > 0ms) to = std::min(to, m_pass->play.duration);
    if (to > m_position) addHeard(m_position, to);
    m_position = std::max(m_position, to);
    m_since = nowMs;
}

void PlayCounter::addHeard(milliseconds from, milliseconds to)
{
    QList<Span>& spans = m_pass->heard;
    QList<Span> merged;
    Span added{from, to};
    bool placed = false;
    for (const Span& s : spans) {
        // Spans that overlap or touch are joined: with 0–60 and 90–120 heard, adding 50–100 grows
        // first to 0–100 and then to 0–120.
        if (s.second < added.first) {
            merged.append(s);
        } else if (added.second < s.first) {
            if (!placed) merged.append(added);
            placed = true;
            merged.append(s);
        } else {
            added = {std::min(s.first, added.first), std::max(s.second, added.second)};
        }
    }
    if (!placed) merged.append(added);
    spans = std::move(merged);
}

milliseconds PlayCounter::heard() const
{
    milliseconds total{0};
    if (m_pass)
        for (const Span& s : m_pass->heard) total += s.second - s.first;
    return total;
}

std::optional<Play> PlayCounter::check()
{
    if (!m_pass || m_pass->counted) return std::nullopt;
    const milliseconds length = m_pass->play.duration;
    // This also holds back songs of unknown length, which have a duration of 0.
    if (length <= kShortest) return std::nullopt;
    // A 200 s song needs 100 s, a 600 s song 240 s instead of 300 s.
    if (heard() < std::min(length / 2, kEnough)) return std::nullopt;
    m_pass->counted = true;
    return m_pass->play;
}
