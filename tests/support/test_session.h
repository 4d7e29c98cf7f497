#pragma once

#include "service/api/session_source.h"

// A session the test sets by hand: the logged-in user's id, or none.
class TestSession : public SessionSource {
public:
    std::optional<QString> userId;
    std::optional<QString> loggedInUserId() const override { return userId; }
};
