/*
 * Holds the settings as one state for QML and replaces it after a successful write. A call passes
 * from a setter to SettingsRepository and on to the file; true brings a new state, false leaves
 * the old one standing. The repository is read once, at construction, so a value written to it by
 * another route does not show in the state.
 */
#include "service/preferences/settings_cubit.h"

#include "app_context.h"

namespace {
// The values go in by position, in the order SettingsState declares its fields: two booleans
// swapped here would still compile.
SettingsState readInitialState(const SettingsRepository& r)
{
    return SettingsState{r.serverURL(), r.hasAcceptedEula(), r.discordRPCEnabled(), r.dummySoundEnabled(),
                         r.playWhileDownloading()};
}
} // namespace

SettingsCubit::SettingsCubit(SettingsRepository& repository, QObject* parent)
    : Cubit(readInitialState(repository), parent), m_repository(repository)
{
}

SettingsCubit* SettingsCubit::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().settingsCubit);
}

// Taken by value: the coroutine uses the text again after the co_await, when the caller's string
// may be gone.
QCoro::Task<> SettingsCubit::setServerURLTask(QString serverURL)
{
    const bool written = co_await m_repository.setServerURL(serverURL);
    if (!written) co_return; // the write failed: no new state
    emitState(state().copyWith({.serverURL = serverURL}));
}

QCoro::Task<> SettingsCubit::setHasAcceptedEulaTask(bool value)
{
    const bool written = co_await m_repository.setHasAcceptedEula(value);
    if (!written) co_return; // the write failed: no new state
    emitState(state().copyWith({.hasAcceptedEula = value}));
}

QCoro::Task<> SettingsCubit::setDiscordRPCEnabledTask(bool value)
{
    const bool written = co_await m_repository.setDiscordRPCEnabled(value);
    if (!written) co_return; // the write failed: no new state
    emitState(state().copyWith({.discordRPCEnabled = value}));
}

QCoro::Task<> SettingsCubit::setPlayWhileDownloadingTask(bool value)
{
    const bool written = co_await m_repository.setPlayWhileDownloading(value);
    if (!written) co_return; // the write failed: no new state
    emitState(state().copyWith({.playWhileDownloading = value}));
}

QCoro::Task<> SettingsCubit::setDummySoundEnabledTask(bool value)
{
    const bool written = co_await m_repository.setDummySoundEnabled(value);
    if (!written) co_return; // the write failed: no new state
    emitState(state().copyWith({.dummySoundEnabled = value}));
}
