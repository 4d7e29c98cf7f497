/*
 * Feeds the player's snapshots and a repeating timer into the counter and turns the resulting
 * steps into signals. Both paths end in take(), which also runs the timer only while the counter
 * is listening.
 */
#include "service/plays/play_reporter.h"

#include "service/music/music_player_controller.h"

#include <QDateTime>

PlayReporter::PlayReporter(MusicPlayerController& controller, Clock clock, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : [] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_check.setInterval(kCheckEvery);
    connect(&m_check, &QTimer::timeout, this, &PlayReporter::advance);
    connect(&controller, &MusicPlayerController::stateEmitted, this, [this](const ControllerStatePtr& state) {
        if (!state) return;
        // Set before take(), so that slots called by its signals already see this snapshot in
        // observed().
        m_observed = state;
        take(m_counter.observe(*state, m_clock()));
    });
}

void PlayReporter::advance() { take(m_counter.advance(m_clock())); }

void PlayReporter::take(const PlayCounter::Step& step)
{
    // When one song leads straight into the next, the finished play is announced before the new
    // start.
    if (step.counted) Q_EMIT played(*step.counted);
    if (step.nowPlaying) Q_EMIT nowPlaying(*step.nowPlaying);
    // Starting an active timer would begin its interval anew, and frequent snapshots could then
    // keep putting off the check.
    if (m_counter.listening() && !m_check.isActive()) m_check.start();
    else if (!m_counter.listening()) m_check.stop();
}
