/*
 * Lets end-to-end tests slow down or fail requests and look at what was received. apply changes
 * the settings from a JSON body, and onRequest records each request it is given and uses up the
 * delay and failure counters. One mutex guards both settings and log, and the reading methods
 * return copies, so their results can be used without the lock.
 */
#include "test_control.h"

#include "api_error.h"

namespace corvane::server {

namespace {

constexpr size_t kLogLimit = 1000;

// Compares as a 64-bit number before narrowing to int, so 5000000000 is refused instead of being
// cut down to some other value. A fraction such as 2.5 is refused as well.
int intSetting(const Json& value, const std::string& key, int min, int max)
{
    if (!value.is_number_integer() || value.get<int64_t>() < min || value.get<int64_t>() > max)
        throw badRequest("\"" + key + "\" must be a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max));
    return value.get<int>();
}

bool boolSetting(const Json& value, const std::string& key)
{
    if (!value.is_boolean()) throw badRequest("\"" + key + "\" must be true or false");
    return value.get<bool>();
}

} // namespace

void TestControl::apply(const Json& settings)
{
    if (!settings.is_object()) throw badRequest("The body is not a JSON object");
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : settings.items()) {
        if (key == "reset") {
            if (boolSetting(value, key)) {
                settings_ = {};
                log_.clear();
            }
        } else if (key == "delay_ms") {
            settings_.delayMs = intSetting(value, key, 0, 600000);
            // A delay sent without a count applies to one request. Asking the whole body, not the
            // keys handled so far, makes this independent of the order of the keys.
            if (!settings.contains("delay_count")) settings_.delayCount = 1;
        } else if (key == "delay_count") {
            settings_.delayCount = intSetting(value, key, 0, 1000000);
        } else if (key == "fail_status") {
            // Null switches failures off; it is stored as 0, which state() shows as null again.
            settings_.failStatus = value.is_null() ? 0 : intSetting(value, key, 100, 599);
            // A status sent without a count fails matching requests until it is changed, since -1
            // doesn't run down.
            if (!settings.contains("fail_count")) settings_.failCount = -1;
        } else if (key == "fail_path_prefix") {
            if (!value.is_string()) throw badRequest("\"fail_path_prefix\" must be a string");
            settings_.failPrefix = value.get<std::string>();
        } else if (key == "fail_count") {
            settings_.failCount = intSetting(value, key, -1, 1000000);
        } else if (key == "download_without_length") {
            settings_.withoutLength = boolSetting(value, key);
        } else if (key == "download_drop_halfway") {
            settings_.dropHalfway = boolSetting(value, key);
        } else {
            throw badRequest("Unknown setting \"" + key + "\"");
        }
    }
}

Json TestControl::state() const
{
    std::lock_guard lock(mutex_);
    return Json{{"delay_ms", settings_.delayMs},
                {"delay_count", settings_.delayCount},
                {"fail_status", settings_.failStatus ? Json(settings_.failStatus) : Json()},
                {"fail_path_prefix", settings_.failPrefix},
                {"fail_count", settings_.failCount},
                {"download_without_length", settings_.withoutLength},
                {"download_drop_halfway", settings_.dropHalfway}};
}

// The request is logged first, so delayed and failed ones appear in the log too. One request can
// get both a delay and a failure status.
TestControl::Decision TestControl::onRequest(const std::string& method, const std::string& path, bool hasAuthorization)
{
    std::lock_guard lock(mutex_);
    log_.push_back(Json{{"method", method}, {"path", path}, {"authorization", hasAuthorization}});
    // Drops the oldest entry once there are more than 1000.
    if (log_.size() > kLogLimit) log_.pop_front();

    Decision decision;
    // Counts requests of any path, unlike the failure below. With a delay of 500 ms and a count of
    // 2, the next two requests wait and the third doesn't.
    if (settings_.delayCount > 0) {
        --settings_.delayCount;
        decision.delayMs = settings_.delayMs;
    }
    if (settings_.failStatus != 0 && settings_.failCount != 0 && path.starts_with(settings_.failPrefix)) {
        // Counts down positive values alone: 2 fails two matching requests and then rests at 0,
        // while -1 stays as it is.
        if (settings_.failCount > 0) --settings_.failCount;
        decision.status = settings_.failStatus;
    }
    return decision;
}

bool TestControl::downloadWithoutLength() const
{
    std::lock_guard lock(mutex_);
    return settings_.withoutLength;
}

bool TestControl::downloadDropHalfway() const
{
    std::lock_guard lock(mutex_);
    return settings_.dropHalfway;
}

Json TestControl::requestLog() const
{
    std::lock_guard lock(mutex_);
    Json log = Json::array();
    for (const auto& entry : log_) log.push_back(entry);
    return log;
}

// Leaves the settings as they are; "reset" in apply clears both.
void TestControl::clearRequestLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

} // namespace corvane::server
