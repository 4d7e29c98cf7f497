#pragma once

#include "util/result.h"

#include <QString>

// The failure of an API call whose request failed: `text` is what the caller shows (its prefix
// and the client's message). `unreachable` (HttpError::unreachable) marks a request that never
// reached the server, so that a repository can tell a server that is gone from one that refused.
inline AppException requestFailure(QString text, bool unreachable)
{
    return unreachable ? AppException::serverUnreachable(std::move(text)) : AppException(std::move(text));
}
