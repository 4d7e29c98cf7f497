#pragma once

#include "service/music/controller_state.h"
#include "service/plays/play.h"

#include <QList>

#include <chrono>
#include <optional>
#include <utility>

// Decides which passes of a song count as plays, from the player's snapshots and a clock.
//
// A song longer than 30 seconds counts once it has been heard for half its length or for four
// minutes, whichever comes first. Heard is the part of the song actually played: time spent
// paused adds nothing, a seek forward does not add what it skipped, and a part heard twice
// (after a seek back) counts once. Each start of an entry is a new pass that may count again
// (repeat one, a song queued twice); a pause, a seek or a restart within the song is not. A
// play's time is the moment its pass started.
//
// The heard part is measured on the clock between the snapshots that move the position (a
// start, a seek, a pause or resume, the end): the player publishes every such change, and
// `advance` measures the time played since the last one.
class PlayCounter {
public:
    static constexpr std::chrono::milliseconds kShortest{30000}; // a song must be longer than this
    static constexpr std::chrono::milliseconds kEnough{240000}; // heard this long, any song counts

    // What one observation brings: the play of a pass that has just counted, and the pass that
    // has just started (both at once when a song's end leads straight into the next).
    struct Step {
        std::optional<Play> counted;
        std::optional<Play> nowPlaying;
    };

    Step observe(const ControllerState& state, qint64 nowMs);
    // Measures what has played until now.
    Step advance(qint64 nowMs);

    // A pass is playing that has not counted yet: the clock is worth watching.
    bool listening() const { return m_pass && m_playing && !m_pass->counted; }
    // How much of the current pass has been heard.
    std::chrono::milliseconds heard() const;

private:
    using Span = std::pair<std::chrono::milliseconds, std::chrono::milliseconds>;
    struct Pass {
        Play play;
        SongPtr song;
        QList<Span> heard; // disjoint, in order
        bool counted = false;
    };

    void runTo(qint64 nowMs);
    void addHeard(std::chrono::milliseconds from, std::chrono::milliseconds to);
    std::optional<Play> check();

    std::optional<Pass> m_pass;
    bool m_playing = false;
    std::chrono::milliseconds m_position{0}; // where the song was at m_since
    qint64 m_since = 0;
    quint64 m_starts = 0;
    quint64 m_jumps = 0;
};
