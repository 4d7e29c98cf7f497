/*
 * Creates users, checks their passwords and turns bearer tokens back into users. Database work
 * runs inside the store's lock, while password hashing and checking happen outside it, so that
 * they do not hold up other requests. Logging in stores only a digest of the new token; later
 * lookups hash the presented token and search for that digest.
 */
#include "accounts.h"

#include "api_error.h"
#include "crypto.h"
#include "library.h"

#include <chrono>

namespace corvane::server {

namespace {

struct StoredUser {
    User user;
    std::string passwordHash;
};

std::optional<StoredUser> findUser(Database& db, const std::string& username)
{
    auto st = db.prepare("SELECT id, username, password_hash FROM users WHERE username = ?");
    st.with(username);
    if (!st.step()) return std::nullopt;
    return StoredUser{User{st.integer(0), st.text(1)}, st.text(2)};
}

int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

User Accounts::ensureUser(const std::string& username, std::string_view password)
{
    if (username.empty() || username.size() > 64) throw std::invalid_argument("a user name has 1 to 64 characters");
    if (password.empty()) throw std::invalid_argument("the password is empty");

    // Read first, so that the password can be checked and hashed before the lock is taken again
    // for writing.
    auto existing = store_.locked([&](Database& db) { return findUser(db, username); });
    const bool passwordStands = existing && crypto::verifyPassword(existing->passwordHash, password);
    const std::string hash = passwordStands ? std::string() : crypto::hashPassword(password);

    return store_.locked([&](Database& db) {
        Database::Transaction tx(db);
        // A password that already matches keeps its stored hash. Otherwise the upsert covers both
        // a new name and a changed password, even if the row appeared after the first read.
        if (!passwordStands) {
            db.prepare("INSERT INTO users(username, password_hash) VALUES(?, ?) "
                       "ON CONFLICT(username) DO UPDATE SET password_hash = excluded.password_hash")
                .with(username, hash)
                .run();
        }
        // Read again because a newly inserted user has an id only now.
        User user = findUser(db, username)->user;
        ensureRootFolder(db, user.id);
        if (!existing) addStarterLibrary(db, user.id);
        tx.commit();
        return user;
    });
}

std::optional<Session> Accounts::logIn(const std::string& username, std::string_view password)
{
    auto stored = store_.locked([&](Database& db) { return findUser(db, username); });
    if (!stored) {
        crypto::verifyAgainstDummy(password);
        return std::nullopt;
    }
    // A wrong password and an unknown name both give an empty result, so the caller cannot tell
    // them apart.
    if (!crypto::verifyPassword(stored->passwordHash, password)) return std::nullopt;

    Session session{stored->user, crypto::newToken()};
    store_.locked([&](Database& db) {
        db.prepare("INSERT INTO tokens(token_hash, user_id, created_at) VALUES(?, ?, ?)")
            .with(crypto::sha256Hex(session.token), session.user.id, nowSeconds())
            .run();
    });
    return session;
}

std::optional<User> Accounts::userForToken(std::string_view token)
{
    // Refuses empty and oversized tokens before spending a hash or a query on them.
    if (token.empty() || token.size() > 256) return std::nullopt;
    const std::string digest = crypto::sha256Hex(token);
    return store_.locked([&](Database& db) -> std::optional<User> {
        auto st =
            db.prepare("SELECT u.id, u.username FROM tokens t JOIN users u ON u.id = t.user_id WHERE t.token_hash = ?");
        st.with(digest);
        if (!st.step()) return std::nullopt;
        return User{st.integer(0), st.text(1)};
    });
}

} // namespace corvane::server
