/*
 * Keeps the server's self-description and the music requests that users send. ServerInfo::load
 * merges the JSON file in the data folder over built-in defaults, and its categories are the ones
 * MailRequests::submit accepts. Requests go into the mails table through Store::locked, and all()
 * reads them back with the sender's name.
 */
#include "requests.h"

#include "api_error.h"

#include <algorithm>
#include <chrono>
#include <fstream>

namespace corvane::server {

namespace {

constexpr const char* kInfoFile = "server-info.json";
constexpr size_t kMaxMessageLength = 10000;

ServerInfo defaults()
{
    return ServerInfo{
        CORVANE_DEMO_SERVER_VERSION,
        "This is the Corvane demo server. Requests are stored in its database for the administrator.",
        {"song_only", "album", "artist_discography", "other"},
    };
}

} // namespace

// load reads the same three keys, so a rename here must be made there too.
Json ServerInfo::toJson() const
{
    return Json{
        {"version", version}, {"request_mail_announcement", announcement}, {"request_mail_categories", categories}};
}

// Keys that are missing or of the wrong type keep their default. The file is written just once, so
// later changes to the defaults don't reach a data folder that already has one.
ServerInfo ServerInfo::load(const std::filesystem::path& dataDir)
{
    const auto path = dataDir / kInfoFile;
    ServerInfo info = defaults();
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path);
        out << info.toJson().dump(2) << '\n';
        return info;
    }
    std::ifstream in(path);
    // With exceptions off, broken JSON gives a discarded value, which is no object either. Both
    // cases thus end in the one error that names the file.
    const Json stored = Json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!stored.is_object()) throw std::runtime_error(path.string() + " is not a JSON object");
    if (auto it = stored.find("version"); it != stored.end() && it->is_string()) info.version = *it;
    if (auto it = stored.find("request_mail_announcement"); it != stored.end() && it->is_string())
        info.announcement = *it;
    if (auto it = stored.find("request_mail_categories"); it != stored.end() && it->is_array()) {
        // A stored list replaces the default one instead of adding to it. An empty array leaves no
        // category that submit would accept.
        info.categories.clear();
        for (const auto& category : *it)
            if (category.is_string()) info.categories.push_back(category);
    }
    return info;
}

// All checks run before the lock is taken, so a refused request doesn't hold up other users of the
// database. The category must match exactly, including case.
int64_t MailRequests::submit(int64_t userId, const std::string& category, const std::string& message)
{
    if (std::find(info_.categories.begin(), info_.categories.end(), category) == info_.categories.end())
        throw badRequest("Unknown request category: " + category);
    if (message.find_first_not_of(" \t\r\n") == std::string::npos) throw badRequest("The message is empty");
    if (message.size() > kMaxMessageLength) throw badRequest("The message is longer than 10000 characters");
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return store_.locked([&](Database& db) {
        db.prepare("INSERT INTO mails(user_id, category, message, created_at) VALUES(?, ?, ?, ?)")
            .with(userId, category, message, now)
            .run();
        // SQLite keeps this id per connection, and the connection is shared. Reading it under the
        // same lock as the insert keeps another thread's insert from getting in between.
        return static_cast<int64_t>(sqlite3_last_insert_rowid(db.handle()));
    });
}

Json MailRequests::all()
{
    return store_.locked([](Database& db) {
        // Starts as an array so that an empty table gives [] and not null.
        Json mails = Json::array();
        auto st =
            db.prepare("SELECT m.id, u.username, m.category, m.message FROM mails m JOIN users u ON u.id = m.user_id "
                       "ORDER BY m.id");
        while (st.step())
            mails.push_back({{"id", std::to_string(st.integer(0))},
                             {"username", st.text(1)},
                             {"category", st.text(2)},
                             {"message", st.text(3)}});
        return mails;
    });
}

} // namespace corvane::server
