/*
 * Turns the player's state changes into a stream of positions. A playing state runs the timer and
 * any other stops it; ticks and stops alike end in publish, which drops repeats. After close
 * nothing more goes out.
 */
#include "service/music/position_cubit.h"

#include "app_context.h"

// Nothing is read or published here; tracking begins with the player's next state change.
PositionCubit::PositionCubit(MusicPlayerController& controller, MusicPlayerCubit& player, QObject* parent)
    : Cubit(PositionState{}, parent), m_controller(controller), m_player(player)
{
    m_timer.setInterval(kTick);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { publish(m_controller.currentPosition()); });
    m_subscription = connect(&m_player, &CubitBase::stateChanged, this, &PositionCubit::onPlayerState);
}

PositionCubit* PositionCubit::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().positionCubit);
}

void PositionCubit::onPlayerState()
{
    if (m_player.controllerState()->isPlaying) startTracking();
    else stopTracking();
}

void PositionCubit::startTracking()
{
    m_timer.start(); // restarts the tick phase when already running
}

void PositionCubit::stopTracking()
{
    m_timer.stop();
    // Without a voice (a song that has ended) the state's position is where it stopped.
    publish(m_controller.holdsVoice() ? m_controller.currentPosition() : m_player.controllerState()->position);
}

void PositionCubit::publish(std::chrono::milliseconds position)
{
    if (m_closed) return;
    // m_emitted lets the very first position through even when it is 0, which equals the initial
    // state and would otherwise look unchanged.
    if (m_emitted && position == state().position) return; // nothing moved
    m_emitted = true;
    emitState(PositionState{position});
}

void PositionCubit::close()
{
    m_timer.stop();
    disconnect(m_subscription);
    m_closed = true;
}
