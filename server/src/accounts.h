#pragma once

#include "store.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane::server {

struct User {
    int64_t id = 0;
    std::string username;
    std::string idText() const { return std::to_string(id); }
};

struct Session {
    User user;
    std::string token; // handed out once; only its SHA-256 is stored
};

// Users, their password hashes and their bearer tokens.
class Accounts {
public:
    explicit Accounts(Store& store) : store_(store) { }

    // Creates the user with a small starter library, or sets a new password for an existing one.
    User ensureUser(const std::string& username, std::string_view password);
    std::optional<Session> logIn(const std::string& username, std::string_view password);
    std::optional<User> userForToken(std::string_view token);

private:
    Store& store_;
};

} // namespace corvane::server
