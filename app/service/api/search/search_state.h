/*
 * Defines the states a search passes through, as one variant in which a state carries just its own
 * data: songs once loaded, a message on error. toVariant() turns that data into a map with named
 * entries.
 */
#pragma once

#include "model/song.h"

#include <QVariantList>
#include <QVariantMap>

#include <variant>

struct SearchInitial {
    static constexpr const char* kind = "SearchInitial";
};
struct SearchLoading {
    static constexpr const char* kind = "SearchLoading";
};
struct SearchLoaded {
    static constexpr const char* kind = "SearchLoaded";
    QList<SongPtr> songs;
    /* Converts every song on each call, in result order; the pointers must not be null. */
    QVariantMap toVariant() const
    {
        QVariantList list;
        list.reserve(songs.size());
        for (const SongPtr& s : songs) list.append(s->toVariant());
        return {{QStringLiteral("songs"), list}};
    }
};
struct SearchError {
    static constexpr const char* kind = "SearchError";
    QString message;
    QVariantMap toVariant() const { return {{QStringLiteral("message"), message}}; }
};

using SearchState = std::variant<SearchInitial, SearchLoading, SearchLoaded, SearchError>;
