#pragma once

#include "service/plays/pending_plays.h"
#include "service/plays/play.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <optional>

// One place plays are reported to. A song's start is told at once and forgotten when it cannot
// be; a counted play is kept in the pending file first and sent from there, oldest first,
// several at once, and taken off the file only once the destination has taken it (or refused
// it for good). A send that fails is tried again later, after growing delays, or after the
// wait the destination asks for; `flush` tries at once (a new play, the server back).
class PlayDestination : public QObject {
    Q_OBJECT
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastError NOTIFY changed)
public:
    struct Delays {
        std::chrono::milliseconds first{30000};
        std::chrono::milliseconds longest{std::chrono::minutes(30)};
    };
    // What became of a batch, from its start.
    struct Outcome {
        int taken = 0; // the first plays of the batch were taken
        int refused = 0; // the plays after them were refused for good (and logged)
        QString error; // why the rest of the batch was not taken; empty when nothing is left
        bool stop = false; // no more attempts until something changes (a refused token)
        std::optional<std::chrono::milliseconds> wait; // before the next request, as asked
    };

    PlayDestination(PendingPlays::Location location, Delays delays, QObject* parent = nullptr);

    void reportNowPlaying(const Play& play);
    void reportPlay(const Play& play);
    // Sends what is pending, unless a send is running or must wait; not awaited.
    void flush();
    QCoro::Task<> flushTask();

    int pendingCount() { return int(m_pending.plays().size()); }
    QString lastError() const { return m_lastError; }
    // Whether a send is running or due.
    bool busy() const { return m_flushing || m_retry.isActive(); }

Q_SIGNALS:
    void changed();

protected:
    // Whether plays are sent to this destination now.
    virtual bool active() const = 0;
    // Whether counted plays are kept for it (also while sending is held up).
    virtual bool keeps() const { return active(); }
    virtual int batchSize() const = 0;
    virtual QCoro::Task<> sendNowPlaying(Play play) = 0;
    virtual QCoro::Task<Outcome> sendPlays(QList<Play> plays) = 0;

    void setLastError(const QString& error);
    // Attempts may start again (after a stop).
    void resume();

private:
    void retryIn(std::chrono::milliseconds delay);

    PendingPlays m_pending;
    Delays m_delays;
    QString m_lastError;
    QTimer m_retry;
    QDeadlineTimer m_notBefore{0};
    int m_failures = 0; // in a row
    bool m_flushing = false;
    bool m_again = false;
    bool m_stopped = false;
};
