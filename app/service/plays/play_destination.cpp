/*
 * Moves plays from the pending file to the destination in batches. reportPlay() stores a play and
 * then flushes, and the retry timer leads to the same flush(); flushTask() does the sending and
 * lets one run work at a time. The Outcome of each batch decides how many plays leave the file and
 * whether the loop goes on, waits for the timer or stops until resume() is called.
 */
#include "service/plays/play_destination.h"

#include "util/logging.h"

#include <QPointer>

#include <algorithm>

using namespace std::chrono;

PlayDestination::PlayDestination(PendingPlays::Location location, Delays delays, QObject* parent)
    : QObject(parent), m_pending(std::move(location)), m_delays(delays)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &PlayDestination::flush);
}

void PlayDestination::reportNowPlaying(const Play& play)
{
    if (active()) sendNowPlaying(play); // not awaited: a start not told is not kept
}

void PlayDestination::reportPlay(const Play& play)
{
    if (!keeps()) return;
    if (!m_pending.append(play)) qCWarning(lcPlays) << "a play of" << play.songId << "could not be kept";
    Q_EMIT changed();
    flush();
}

void PlayDestination::flush()
{
    Q_EMIT changed(); // (the server or user may be another one now)
    flushTask();
}

void PlayDestination::setLastError(const QString& error)
{
    if (error == m_lastError) return;
    m_lastError = error;
    Q_EMIT changed();
}

void PlayDestination::resume()
{
    m_stopped = false;
    m_failures = 0;
    m_notBefore = QDeadlineTimer(0);
    m_retry.stop();
}

// At least 1 ms, as the remaining wait may have dropped to 0 since the deadline was tested.
void PlayDestination::retryIn(milliseconds delay) { m_retry.start(std::max(delay, milliseconds(1))); }

QCoro::Task<> PlayDestination::flushTask()
{
    if (m_flushing) {
        // A second run could send the same batch twice, so the call only asks the running one for
        // another round.
        m_again = true;
        co_return;
    }
    m_flushing = true;
    // The destination may be destroyed during the await below; no member may be touched after it
    // until this pointer has been tested.
    QPointer<PlayDestination> self(this);
    do {
        m_again = false;
        while (active() && !m_stopped) {
            // A flush that comes too early sends nothing and sets the timer for the rest of the
            // wait.
            if (!m_notBefore.hasExpired()) {
                retryIn(milliseconds(m_notBefore.remainingTime()));
                break;
            }
            // The path is remembered to notice a change of server or user during the send. Plays
            // appended to the same file meanwhile do no harm: they join at the end, while removal
            // takes from the front.
            const QString where = m_pending.location();
            const QList<Play> batch = m_pending.plays().mid(0, batchSize());
            if (batch.isEmpty()) break;
            m_retry.stop();
            const Outcome out = co_await sendPlays(batch);
            if (!self) co_return;
            // Sent for the server and user of the moment; the file of another is not touched.
            if (m_pending.location() != where) {
                m_again = true;
                break;
            }
            // Taken and refused plays both leave the file; the cap keeps a removal within the
            // batch that was sent.
            const int done = std::min(out.taken + out.refused, int(batch.size()));
            if (done > 0) m_pending.removeFirst(done);
            if (out.wait) m_notBefore = QDeadlineTimer(*out.wait);
            // An outcome with no error and nothing done counts as a failure, otherwise the same
            // batch would be sent again without pause.
            if (out.error.isEmpty() && done > 0) {
                m_failures = 0;
                setLastError({});
                Q_EMIT changed();
                continue;
            }
            setLastError(out.error.isEmpty() ? QStringLiteral("The plays were not taken") : out.error);
            Q_EMIT changed();
            if (out.stop) {
                m_stopped = true;
                break;
            }
            if (done > 0) continue; // some went through: the rest at once
            ++m_failures;
            // With the default delays the waits are 30 s, 60 s, 120 s and so on; the seventh would
            // be 1920 s and is held to 1800 s. The limit on the shift keeps a long row of failures
            // from overflowing.
            const milliseconds growing =
                std::min(m_delays.longest, milliseconds(m_delays.first.count() << std::min(m_failures - 1, 20)));
            qCInfo(lcPlays) << "plays not sent:" << out.error << "; trying again in" << growing.count() << "ms";
            retryIn(out.wait ? *out.wait : growing);
            break;
        }
    } while (m_again && self);
    if (self) m_flushing = false;
}
