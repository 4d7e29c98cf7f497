#pragma once

#include "service/http/http_client.h"

class AuthRepository;
class SettingsRepository;

// The HTTP client's request rule: before every request, the stored server address becomes the
// base address and, when a session is stored, its token goes into "Authorization" as
// "Bearer <token>". A stored session that cannot be read refuses the request. Both are re-read
// each time, so a log-in, a log-out or a new address counts from the next request on.
HttpClient::RequestRule sessionRequestRule(const SettingsRepository& settings, const AuthRepository& auth);
