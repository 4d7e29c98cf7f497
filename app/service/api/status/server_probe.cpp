#include "service/api/status/server_probe.h"

#include "service/api/status/server_kind.h"
#include "service/api/status/server_status_api.h"
#include "service/api/status/subsonic_status_api.h"
#include "service/preferences/settings_repository.h"
#include "util/logging.h"

QCoro::Task<Result<ServerStatusFields>> ServerProbe::probe()
{
    using R = Result<ServerStatusFields>;
    const QString url = m_kinds.settings().serverURL();
    // The kind kept for the address is asked first (Corvane's own when none is kept). The other
    // kind is asked only when the host answered: a server that is down, or an address where
    // nothing listens, costs one request and one time-out at most, not two.
    const bool keptSubsonic = m_kinds.kind() == ServerKind::Subsonic;
    Result<ServerStatusFields> first = R::err(AppException());
    if (keptSubsonic) first = co_await askSubsonic(url);
    else first = co_await askCorvane(url);
    if (first.isOk() || first.error().isServerUnreachable()) co_return first;
    Result<ServerStatusFields> other = R::err(AppException());
    if (keptSubsonic) other = co_await askCorvane(url);
    else other = co_await askSubsonic(url);
    co_return other.isOk() ? std::move(other) : std::move(first);
}

QCoro::Task<Result<ServerStatusFields>> ServerProbe::askCorvane(QString url)
{
    using R = Result<ServerStatusFields>;
    const Result<nlohmann::json> info = co_await m_corvane.getServerInfo();
    if (info.isError()) co_return R::err(info.error());
    try {
        ServerStatusFields fields = ServerStatusApi::readInfo(info.value());
        const ServerDescription corvane; // (not a braced temporary inside co_await: GCC 12)
        co_await m_kinds.keep(url, corvane);
        co_return R::ok(std::move(fields));
    } catch (const nlohmann::json::exception& e) {
        qCWarning(lcHttp) << "the server information could not be read:" << e.what();
        co_return R::err(QStringLiteral("The server's answer could not be read"));
    }
}

QCoro::Task<Result<ServerStatusFields>> ServerProbe::askSubsonic(QString url)
{
    using R = Result<ServerStatusFields>;
    const Result<ServerDescription> subsonic = co_await m_subsonic.describe();
    if (subsonic.isError()) co_return R::err(subsonic.error());
    co_await m_kinds.keep(url, subsonic.value());
    ServerStatusFields fields;
    fields.version = subsonic.value().versionText();
    co_return R::ok(std::move(fields));
}

QCoro::Task<> ServerProbe::ensureKnown()
{
    if (m_kinds.known()) co_return;
    co_await probe();
}
