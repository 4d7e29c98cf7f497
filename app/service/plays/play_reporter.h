#pragma once

#include "service/music/controller_state.h"
#include "service/plays/play.h"
#include "service/plays/play_counter.h"

#include <QObject>
#include <QTimer>

#include <functional>

class MusicPlayerController;

// Watches the player and tells when a song starts and when its pass counts as a play (see
// PlayCounter). The clock gives milliseconds since the epoch, UTC; tests give their own.
class PlayReporter : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    // How often the clock is read while a pass plays that has not counted yet.
    static constexpr std::chrono::milliseconds kCheckEvery{1000};

    explicit PlayReporter(MusicPlayerController& controller, Clock clock = {}, QObject* parent = nullptr);

    // Reads the clock: a pass heard long enough counts now.
    void advance();
    // The last snapshot of the player taken into account.
    const ControllerStatePtr& observed() const { return m_observed; }

Q_SIGNALS:
    void nowPlaying(Play play);
    void played(Play play);

private:
    void take(const PlayCounter::Step& step);

    Clock m_clock;
    PlayCounter m_counter;
    ControllerStatePtr m_observed;
    QTimer m_check;
};
