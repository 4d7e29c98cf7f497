#pragma once

#include "catalogue.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace corvane::server {

// Faults and a request log for end-to-end tests; present only with --test-mode.
// Settings arrive as JSON at POST /__test/control:
//   {"reset": true}                                    everything off, log emptied
//   {"delay_ms": 800, "delay_count": 2}                the next 2 requests wait 800 ms first
//   {"fail_status": 500, "fail_path_prefix": "/api/songs", "fail_count": 1}
//                                                      answer that status (fail_count omitted: until reset)
//   {"download_without_length": true}                  downloads end by closing, with no Content-Length
//   {"download_drop_halfway": true}                    downloads stop after half the bytes, connection closed
class TestControl {
public:
    void apply(const Json& settings); // throws ApiError 400 for an unknown or mistyped key
    Json state() const;

    struct Decision {
        int delayMs = 0;
        std::optional<int> status;
    };
    // Records the request and tells what to do with it.
    Decision onRequest(const std::string& method, const std::string& path, bool hasAuthorization);

    bool downloadWithoutLength() const;
    bool downloadDropHalfway() const;

    Json requestLog() const;
    void clearRequestLog();

private:
    struct Settings {
        int delayMs = 0;
        int delayCount = 0;
        int failStatus = 0;
        std::string failPrefix = "/";
        int failCount = -1; // -1: until reset
        bool withoutLength = false;
        bool dropHalfway = false;
    };
    mutable std::mutex mutex_;
    Settings settings_;
    std::deque<Json> log_;
};

} // namespace corvane::server
