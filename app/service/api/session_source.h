#pragma once

#include <QString>

#include <optional>

// Who is logged in, as the library and playlist repositories need it: the id that goes into
// their request paths. The session store implements it; none means no readable session, and
// the repositories then send nothing.
class SessionSource {
public:
    virtual ~SessionSource() = default;
    virtual std::optional<QString> loggedInUserId() const = 0;
};
