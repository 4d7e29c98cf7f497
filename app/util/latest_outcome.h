#pragma once

#include <QtGlobal>

// Keeps an older response from replacing a newer one. Each request that will set a holder's
// state takes a ticket when it starts; its outcome may be applied only when no request started
// after it has had its outcome applied already. So responses that arrive out of order never
// put an older tree over a newer one, and a request that fails or is dropped blocks nothing.
class LatestOutcome {
public:
    quint64 start() { return ++m_started; }
    // True when no request has started after `ticket`.
    bool isNewest(quint64 ticket) const { return ticket == m_started; }
    // True (and remembered) when the outcome of `ticket` may be applied.
    bool apply(quint64 ticket)
    {
        if (ticket < m_applied) return false;
        m_applied = ticket;
        return true;
    }

private:
    quint64 m_started = 0;
    quint64 m_applied = 0;
};
