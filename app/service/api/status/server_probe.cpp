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
    const Result<nlohmann::json> info = co_await m_corvane.getServerInfo();
    if (info.isOk()) {
        try {
            ServerStatusFields fields = ServerStatusApi::readInfo(info.value());
            const ServerDescription corvane; // (not a braced temporary inside co_await: GCC 12)
            co_await m_kinds.keep(url, corvane);
            co_return R::ok(std::move(fields));
        } catch (const nlohmann::json::exception& e) {
            qCWarning(lcHttp) << "the server information could not be read:" << e.what();
        }
    }
    const Result<ServerDescription> subsonic = co_await m_subsonic.describe();
    if (subsonic.isError()) co_return R::err(info.isError() ? info.error() : subsonic.error());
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
