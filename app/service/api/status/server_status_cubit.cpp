#include "service/api/status/server_status_cubit.h"

#include "app_context.h"
#include "util/logging.h"

namespace {
std::optional<QString> optionalText(const nlohmann::json& info, const char* key)
{
    const auto it = info.find(key);
    if (it == info.end() || it->is_null()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Throws nlohmann::json::exception when a member has the wrong type or the announcement is
// missing.
ServerStatusLoaded readInfo(const nlohmann::json& info)
{
    ServerStatusLoaded loaded;
    loaded.version = optionalText(info, "version");
    loaded.requestMailAnnouncement = QString::fromStdString(info.at("request_mail_announcement").get<std::string>());
    const auto categories = info.find("request_mail_categories");
    if (categories != info.end() && !categories->is_null()) {
        for (const auto& category : categories->get_ref<const nlohmann::json::array_t&>())
            loaded.requestMailCategories.append(QString::fromStdString(category.get<std::string>()));
    }
    return loaded;
}
} // namespace

ServerStatusCubit::ServerStatusCubit(ServerStatusApi& api, QObject* parent)
    : Cubit(ServerStatusInitial{}, parent), m_api(api)
{
}

ServerStatusCubit* ServerStatusCubit::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().serverStatusCubit);
}

ServerStatusCubit::Connection ServerStatusCubit::connection() const
{
    if (is<ServerStatusLoaded>()) return Connection::Connected;
    if (is<ServerStatusError>()) return Connection::Disconnected;
    return Connection::Pending;
}

const ServerStatusFields& ServerStatusCubit::fields() const
{
    return std::visit([](const auto& s) -> const ServerStatusFields& { return s; }, state());
}

QCoro::Task<> ServerStatusCubit::getServerInfoTask()
{
    emitState(ServerStatusLoading{});
    const Result<nlohmann::json> result = co_await m_api.getServerInfo();
    if (result.isError()) {
        emitState(ServerStatusError{});
        co_return;
    }
    try {
        emitState(readInfo(result.value()));
    } catch (const nlohmann::json::exception& e) {
        qCWarning(lcHttp) << "the server information could not be read:" << e.what();
        emitState(ServerStatusError{});
    }
}
