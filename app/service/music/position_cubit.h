#pragma once

#include "service/music/music_player_cubit.h"
#include "util/cubit.h"

#include <QMetaObject>
#include <QQmlEngine>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

struct PositionState {
    static constexpr const char* kind = "PositionState";
    std::chrono::milliseconds position{0};
    QVariantMap toVariant() const { return {{QStringLiteral("position"), qint64(position.count())}}; }
};

// The live position for the position slider: read from the controller every 100 ms while the
// player counts as playing, once when it stops. An unchanged position is not published again.
// QML reads `PositionCubit.position` (ms) or `PositionCubit.state.position`.
class PositionCubit : public Cubit<PositionState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qint64 position READ positionMs NOTIFY stateChanged)
public:
    static constexpr std::chrono::milliseconds kTick{100};

    PositionCubit(MusicPlayerController& controller, MusicPlayerCubit& player, QObject* parent = nullptr);
    static PositionCubit* create(QQmlEngine*, QJSEngine*);

    std::chrono::milliseconds position() const { return state().position; }
    qint64 positionMs() const { return state().position.count(); }
    bool isTicking() const { return m_timer.isActive(); }
    // Stops the timer and the subscription; nothing is published afterwards.
    void close();

private:
    void onPlayerState();
    void startTracking();
    void stopTracking();
    void publish(std::chrono::milliseconds position);

    MusicPlayerController& m_controller;
    MusicPlayerCubit& m_player;
    QMetaObject::Connection m_subscription;
    QTimer m_timer;
    bool m_emitted = false;
    bool m_closed = false;
};
