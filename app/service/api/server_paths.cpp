#include "service/api/server_paths.h"

#include "service/api/subsonic/subsonic_protocol.h"
#include "service/http/http_client.h"

QString ServerPaths::songFile(const QString& fileId) const
{
    return QStringLiteral("/api/songs/download/") + pathSegment(fileId);
}

QString ServerPaths::cover(const QString& coverId, ArtQuality quality) const
{
    return QStringLiteral("/api/images/covers/") + pathSegment(coverId) +
        (quality == ArtQuality::hq ? QStringLiteral("/hq") : QStringLiteral("/lq"));
}

QString SubsonicPaths::songFile(const QString& fileId) const
{
    HttpQuery query;
    query.append({QStringLiteral("id"), fileId});
    return subsonic::filePath(m_kinds, QStringLiteral("download"), query);
}

QString SubsonicPaths::cover(const QString& coverId, ArtQuality quality) const
{
    HttpQuery query;
    query.append({QStringLiteral("id"), coverId});
    query.append({QStringLiteral("size"), QString::number(quality == ArtQuality::hq ? kLargeCover : kSmallCover)});
    return subsonic::filePath(m_kinds, QStringLiteral("getCoverArt"), query);
}
