/*
 * Turns the outcome of the repository's log-in and log-out into states that screens can observe.
 * The first state is read synchronously from the stored record; later ones follow the awaited
 * repository calls.
 */
#include "service/api/auth/auth_cubit.h"

#include "app_context.h"

namespace {
AuthState storedSession(const AuthRepository& repository)
{
    // The record alone decides this, so the user may still have an empty token while the secret
    // store is being read.
    if (auto user = repository.loggedInUser()) return AuthAuthenticated{std::move(*user)};
    return AuthInitial{};
}
} // namespace

AuthCubit::AuthCubit(AuthRepository& repository, QObject* parent)
    : Cubit(storedSession(repository), parent), m_repository(repository)
{
}

AuthCubit* AuthCubit::create(QQmlEngine*, QJSEngine*) { return AppContext::provide(AppContext::get().authCubit); }

QCoro::Task<> AuthCubit::loginTask(QString username, QString password)
{
    emitState(AuthLoading{});
    const Result<LoggedInUser> result = co_await m_repository.login(std::move(username), std::move(password));
    if (result.isOk()) emitState(AuthAuthenticated{result.value()});
    else emitState(AuthError{result.error().toString()});
}

QCoro::Task<> AuthCubit::logoutTask()
{
    co_await m_repository.logout();
    emitState(AuthInitial{});
}

QMetaObject::Connection watchAuthKind(AuthCubit& cubit, std::function<void()> onKindChanged)
{
    return QObject::connect(
        &cubit, &CubitBase::stateChanged, &cubit,
        [&cubit, previous = cubit.state().index(), onKindChanged = std::move(onKindChanged)]() mutable {
            const auto current = cubit.state().index();
            if (current == previous) return;
            // Stored before the callback, so a state emitted from inside it is compared with the
            // new kind. AuthLoading (1) to AuthError (3) calls back; 3 to 3 does not.
            previous = current;
            onKindChanged();
        });
}
