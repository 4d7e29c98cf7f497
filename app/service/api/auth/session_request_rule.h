#pragma once

#include "service/http/http_client.h"

class AuthRepository;
class ServerKindStore;
class SettingsRepository;

// The HTTP client's request rule: before every request, the stored server address becomes the
// base address and, when a session is stored, the request is signed with it. Both are re-read
// each time, so a log-in, a log-out or a new address counts from the next request on; a stored
// session that cannot be read refuses the request.
//
// How a request is signed depends on the kind kept with the address (`kinds`; without it every
// server is of Corvane's own kind): Corvane's kind takes "Authorization: Bearer <token>"; a
// Subsonic server takes the signature in the query of its "/rest/" requests (see
// subsonic::sign), and a request whose signature would carry the password or API key in the
// clear is refused with the reason.
HttpClient::RequestRule sessionRequestRule(const SettingsRepository& settings, const AuthRepository& auth,
                                           const ServerKindStore* kinds = nullptr);
