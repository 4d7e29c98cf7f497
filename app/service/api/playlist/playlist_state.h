#pragma once

#include "model/playlist.h"
#include "model/record_refs.h"

#include <QString>
#include <QVariantMap>

#include <variant>

// The contents of one opened playlist. No equality: every emitted state reaches the page.
struct PlaylistInitial {
    static constexpr const char* kind = "PlaylistInitial";
};

struct PlaylistLoading {
    static constexpr const char* kind = "PlaylistLoading";
};

struct PlaylistLoaded {
    static constexpr const char* kind = "PlaylistLoaded";
    PlaylistPtr playlist;

    // playlist as a playlistRef: name, id, songCount, songAt(i), songs (songRef values).
    QVariantMap toVariant() const { return {{QStringLiteral("playlist"), QVariant::fromValue(PlaylistRef(playlist))}}; }
};

struct PlaylistError {
    static constexpr const char* kind = "PlaylistError";
    QString message;

    QVariantMap toVariant() const { return {{QStringLiteral("message"), message}}; }
};

using PlaylistState = std::variant<PlaylistInitial, PlaylistLoading, PlaylistLoaded, PlaylistError>;
