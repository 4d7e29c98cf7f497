/*
 * Publishes the outcome of asking the server as a state: loading first, then loaded or error. With
 * a probe the question goes through it, and a newly kept description is passed on to the QML
 * properties. Without one, only the information request is sent and the server counts as Corvane's
 * kind.
 */
#include "service/api/status/server_status_cubit.h"

#include "app_context.h"
#include "service/api/status/server_kind.h"
#include "service/api/status/server_probe.h"
#include "util/logging.h"

ServerStatusCubit::ServerStatusCubit(ServerStatusApi& api, QObject* parent)
    : Cubit(ServerStatusInitial{}, parent), m_api(api)
{
}

ServerStatusCubit::ServerStatusCubit(ServerStatusApi& api, ServerProbe& probe, QObject* parent)
    : ServerStatusCubit(api, parent)
{
    m_probe = &probe;
    // One signal is wired to the other, so each keep() in the store makes the bound properties
    // read the kind again. The probe is held by address and must outlive its use here.
    connect(&probe.kinds(), &ServerKindStore::changed, this, &ServerStatusCubit::serverKindChanged);
}

bool ServerStatusCubit::acceptsApiKeys() const
{
    // isSubsonic() has to come first: it is false without a probe, which keeps the null pointer
    // from being followed.
    return isSubsonic() && m_probe->kinds().current().apiKeyAuthentication;
}

bool ServerStatusCubit::isSubsonic() const { return m_probe && m_probe->kinds().kind() == ServerKind::Subsonic; }

ServerStatusCubit* ServerStatusCubit::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().serverStatusCubit);
}

ServerStatusCubit::Connection ServerStatusCubit::connection() const
{
    if (is<ServerStatusLoaded>()) return Connection::Connected;
    if (is<ServerStatusError>()) return Connection::Disconnected;
    // Both the initial and the loading state end up here.
    return Connection::Pending;
}

const ServerStatusFields& ServerStatusCubit::fields() const
{
    // Each state derives from ServerStatusFields, so the visitor can return that base part by
    // reference. The reference points into the current state and should not be held across a state
    // change.
    return std::visit([](const auto& s) -> const ServerStatusFields& { return s; }, state());
}

QCoro::Task<> ServerStatusCubit::getServerInfoTask()
{
    emitState(ServerStatusLoading{});
    if (m_probe) {
        const Result<ServerStatusFields> probed = co_await m_probe->probe();
        if (probed.isOk()) emitState(ServerStatusLoaded{probed.value()});
        else emitState(ServerStatusError{});
        co_return;
    }
    const Result<nlohmann::json> result = co_await m_api.getServerInfo();
    if (result.isError()) {
        emitState(ServerStatusError{});
        co_return;
    }
    // readInfo() throws on a malformed answer; without the catch the state would stay at loading.
    try {
        emitState(ServerStatusLoaded{ServerStatusApi::readInfo(result.value())});
    } catch (const nlohmann::json::exception& e) {
        qCWarning(lcHttp) << "the server information could not be read:" << e.what();
        emitState(ServerStatusError{});
    }
}
