#pragma once

#include "service/api/status/server_kind.h"

// The API class of one feature for the kind kept with the current address. The composition
// root builds one per feature, over that feature's API class for each kind, so a new address
// takes effect with the next call and nothing is rebuilt.
template <typename Api>
class ServerKindChoice {
public:
    ServerKindChoice(const ServerKindStore& kinds, Api& corvane, Api& subsonic)
        : m_kinds(kinds), m_corvane(corvane), m_subsonic(subsonic)
    {
    }
    Api& operator()() const { return m_kinds.kind() == ServerKind::Subsonic ? m_subsonic : m_corvane; }

private:
    const ServerKindStore& m_kinds;
    Api& m_corvane;
    Api& m_subsonic;
};
