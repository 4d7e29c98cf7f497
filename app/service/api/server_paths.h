#pragma once

#include "service/api/artwork/artwork_data.h"
#include "service/api/server_kind_choice.h"

#include <QString>

#include <optional>

// Where a kind of server serves song files and covers: request paths relative to the server
// address. This base is Corvane's own kind.
class ServerPaths {
public:
    virtual ~ServerPaths() = default;
    // "/api/songs/download/<file id>".
    virtual QString songFile(const QString& fileId) const;
    // "/api/images/covers/<cover id>/<hq|lq>".
    virtual QString cover(const QString& coverId, ArtQuality quality) const;
    // Whether the cover's address may be handed to others (the Discord activity shows it): true
    // when it carries no signature.
    virtual bool coversArePublic() const { return true; }
    // Why a successful file answer is not the file after all, or none. A Subsonic server answers
    // a refused file request with status 200 and an error document in place of the file.
    virtual std::optional<QString> refusedFile(const QByteArray& contentType, const QString& localPath) const
    {
        Q_UNUSED(contentType)
        Q_UNUSED(localPath)
        return std::nullopt;
    }
};

// A Subsonic-compatible server: download.view (the original file) and getCoverArt with a size
// for each quality. Both are signed by the request rule, so covers are not public.
class SubsonicPaths : public ServerPaths {
public:
    static constexpr int kLargeCover = 600;
    static constexpr int kSmallCover = 96;

    explicit SubsonicPaths(const ServerKindStore& kinds) : m_kinds(kinds) { }
    QString songFile(const QString& fileId) const override;
    QString cover(const QString& coverId, ArtQuality quality) const override;
    bool coversArePublic() const override { return false; }
    std::optional<QString> refusedFile(const QByteArray& contentType, const QString& localPath) const override;

private:
    const ServerKindStore& m_kinds;
};

// The paths of the kind kept with the current address.
class ServerPathsByKind : public ServerPaths {
public:
    explicit ServerPathsByKind(ServerKindChoice<const ServerPaths> choice) : m_choice(choice) { }
    QString songFile(const QString& fileId) const override { return m_choice().songFile(fileId); }
    QString cover(const QString& coverId, ArtQuality quality) const override
    {
        return m_choice().cover(coverId, quality);
    }
    bool coversArePublic() const override { return m_choice().coversArePublic(); }
    std::optional<QString> refusedFile(const QByteArray& contentType, const QString& localPath) const override
    {
        return m_choice().refusedFile(contentType, localPath);
    }

private:
    ServerKindChoice<const ServerPaths> m_choice;
};
