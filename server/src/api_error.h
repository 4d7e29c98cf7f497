#pragma once

#include <stdexcept>
#include <string>

namespace corvane::server {

// A refusal that reaches the client as an HTTP status with a JSON body {"message": ...}.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const std::string& message) : std::runtime_error(message), status_(status) { }
    int status() const { return status_; }

private:
    int status_;
};

inline ApiError badRequest(const std::string& message) { return ApiError(400, message); }
inline ApiError notFound(const std::string& message) { return ApiError(404, message); }

} // namespace corvane::server
