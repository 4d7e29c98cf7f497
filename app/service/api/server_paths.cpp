/*
 * Builds the server paths for song files and covers, in one form with the id in the path and in
 * another with a Subsonic query. It also recognises a Subsonic error document that was saved in
 * place of a file.
 */
#include "service/api/server_paths.h"

#include "service/api/subsonic/subsonic_protocol.h"
#include "service/http/http_client.h"

#include <QFile>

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
    // Any quality other than hq asks for the small cover.
    query.append({QStringLiteral("size"), QString::number(quality == ArtQuality::hq ? kLargeCover : kSmallCover)});
    return subsonic::filePath(m_kinds, QStringLiteral("getCoverArt"), query);
}

std::optional<QString> SubsonicPaths::refusedFile(const QByteArray& contentType, const QString& localPath) const
{
    const QByteArray type = contentType.toLower();
    // Matches parts of the type, so "application/json; charset=utf-8" and "text/xml" both count as
    // documents; other types are accepted without opening the file.
    if (!type.contains("json") && !type.contains("xml")) return std::nullopt;
    QFile file(localPath);
    HttpResponse response;
    // Reads at most 65536 bytes; if the file cannot be opened, the body stays empty.
    if (file.open(QIODevice::ReadOnly)) response.body = file.read(64 * 1024);
    const auto answer = subsonic::readAnswer(HttpResult(response));
    if (const auto* failure = std::get_if<subsonic::Failure>(&answer)) return failure->message;
    // A document that holds no failure is still refused, as it is not the file asked for.
    return QStringLiteral("The server sent a document in place of the file");
}
