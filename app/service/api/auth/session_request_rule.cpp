#include "service/api/auth/session_request_rule.h"

#include "service/api/auth/auth_repository.h"
#include "service/preferences/settings_repository.h"

HttpClient::RequestRule sessionRequestRule(const SettingsRepository& settings, const AuthRepository& auth)
{
    return [&settings, &auth](RequestOptions& options) {
        options.baseUrl = settings.serverURL();
        if (auth.isLoggedIn()) {
            const std::optional<LoggedInUser> user = auth.loggedInUser();
            if (!user) return false;
            options.setHeader("Authorization", "Bearer " + user->token.toUtf8());
        }
        return true;
    };
}
