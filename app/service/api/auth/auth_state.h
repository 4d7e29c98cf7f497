#pragma once

#include "model/user.h"

#include <QString>
#include <QVariantMap>

#include <variant>

// Nobody is logged in (also after log-out).
struct AuthInitial {
    static constexpr const char* kind = "AuthInitial";
};

// A log-in request is running.
struct AuthLoading {
    static constexpr const char* kind = "AuthLoading";
};

// A user is logged in. Screens see the user's id and name, never the token.
struct AuthAuthenticated {
    static constexpr const char* kind = "AuthAuthenticated";
    LoggedInUser user;
    QVariantMap toVariant() const { return {{QStringLiteral("user"), user.toVariant()}}; }
};

// The last log-in failed; `message` is the failure's text form ("Exception: ...").
struct AuthError {
    static constexpr const char* kind = "AuthError";
    QString message;
    QVariantMap toVariant() const { return {{QStringLiteral("message"), message}}; }
};

using AuthState = std::variant<AuthInitial, AuthLoading, AuthAuthenticated, AuthError>;
