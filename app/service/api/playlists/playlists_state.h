#pragma once

#include "model/playlist_folder.h"
#include "model/record_refs.h"

#include <QString>
#include <QVariantMap>

#include <variant>

// The state of the user's library tree. States have no equality: every emitted state reaches
// the screens, also a new PlaylistsLoaded after an edit.
struct PlaylistsInitial {
    static constexpr const char* kind = "PlaylistsInitial";
};

struct PlaylistsLoading {
    static constexpr const char* kind = "PlaylistsLoading";
};

struct PlaylistsLoaded {
    static constexpr const char* kind = "PlaylistsLoaded";
    PlaylistFolderPtr rootFolder;

    // rootFolder as a playlistFolderRef (shared, not converted; FolderModel lists its rows).
    QVariantMap toVariant() const
    {
        return {{QStringLiteral("rootFolder"), QVariant::fromValue(PlaylistFolderRef(rootFolder))}};
    }
};

struct PlaylistsError {
    static constexpr const char* kind = "PlaylistsError";
    QString message;

    QVariantMap toVariant() const { return {{QStringLiteral("message"), message}}; }
};

using PlaylistsState = std::variant<PlaylistsInitial, PlaylistsLoading, PlaylistsLoaded, PlaylistsError>;
