#pragma once

#include "service/api/auth/auth_repository.h"
#include "service/api/auth/auth_state.h"
#include "util/cubit.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

#include <functional>

// Whether someone is logged in, for the screens. Starts from the stored session: in
// `AuthAuthenticated` when a readable one is stored, else in `AuthInitial`.
class AuthCubit : public Cubit<AuthState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit AuthCubit(AuthRepository& repository, QObject* parent = nullptr);
    static AuthCubit* create(QQmlEngine*, QJSEngine*);

    // AuthLoading, then AuthAuthenticated or AuthError with the failure's text form.
    QCoro::Task<> loginTask(QString username, QString password);
    // Forgets the stored session, then AuthInitial.
    QCoro::Task<> logoutTask();

    Q_INVOKABLE QCoro::QmlTask login(const QString& username, const QString& password)
    {
        return loginTask(username, password);
    }
    Q_INVOKABLE QCoro::QmlTask logout() { return logoutTask(); }

private:
    AuthRepository& m_repository;
};

// Calls `onKindChanged` whenever the holder moves to a state of another class than the one
// before (AuthInitial -> AuthLoading, AuthLoading -> AuthError, ...); two states of the same
// class in a row do not count. The state current when it is installed is the starting point.
QMetaObject::Connection watchAuthKind(AuthCubit& cubit, std::function<void()> onKindChanged);
