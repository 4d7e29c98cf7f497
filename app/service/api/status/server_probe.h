#pragma once

#include "service/api/status/server_status_state.h"
#include "util/result.h"

#include <QCoroTask>

class ServerKindStore;
class ServerStatusApi;
class SubsonicStatusApi;

// Asks the server at the current address what it is: "/api/info" for Corvane's own kind,
// "ping" for a Subsonic-compatible one; the kind kept for the address first, the other only when
// the host answered. The kind learned is kept with the address.
class ServerProbe {
public:
    ServerProbe(ServerStatusApi& corvane, SubsonicStatusApi& subsonic, ServerKindStore& kinds)
        : m_corvane(corvane), m_subsonic(subsonic), m_kinds(kinds)
    {
    }

    ServerKindStore& kinds() const { return m_kinds; }

    // Ok with what the screens show of the server (its version; for Corvane's kind the request
    // announcement and categories too); Error when the address answers as neither kind. A
    // failure keeps whatever kind was kept before.
    QCoro::Task<Result<ServerStatusFields>> probe();
    // Probes only when no kind is kept for the current address.
    QCoro::Task<> ensureKnown();

private:
    QCoro::Task<Result<ServerStatusFields>> askCorvane(QString url);
    QCoro::Task<Result<ServerStatusFields>> askSubsonic(QString url);

    ServerStatusApi& m_corvane;
    SubsonicStatusApi& m_subsonic;
    ServerKindStore& m_kinds;
};
