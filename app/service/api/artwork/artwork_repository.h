#pragma once

#include "service/api/artwork/artwork_data.h"
#include "util/result.h"
#include "util/shared_flight.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class HttpClient;
class ServerPaths;
class ServerStorage;

// Album covers: found on disk or downloaded once (they never expire), with the colours derived
// from them kept in memory for the whole run. A cover is named by its cover id, an album id,
// which means something on one server only: covers are the current server's (ServerStorage).
//
// Disk layout under the server's folder: album_covers_hq|album_covers_lq / d[0..1] / d[2..3] /
// d + ".jpg", d being the SHA-256 of the id in lowercase hex.
class ArtworkRepository : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built once at start-up")
public:
    ArtworkRepository(HttpClient& http, const ServerStorage& storage, QObject* parent = nullptr)
        : QObject(parent), m_http(http), m_storage(storage)
    {
    }
    // Covers at the paths of the server's kind (Corvane's own without them).
    ArtworkRepository(HttpClient& http, const ServerPaths& paths, const ServerStorage& storage,
                      QObject* parent = nullptr)
        : QObject(parent), m_http(http), m_storage(storage), m_paths(&paths)
    {
    }

    // The cover's files and colours. Answered from memory once the requested quality is known;
    // the colours are extracted once per cover, from whichever quality was asked first.
    // Overlapping requests for one cover and quality share one download and one extraction.
    QCoro::Task<Result<ArtworkData>> getArtworkData(QString id, ArtQuality quality);
    // The cover file on disk (absolute path), downloaded when missing.
    QCoro::Task<Result<QString>> getArtworkFile(QString id, ArtQuality quality);

    // "/api/images/covers/<id>/<hq|lq>".
    static QString apiURL(const QString& id, ArtQuality quality);
    // The absolute address of the high-quality cover on the current server; empty when the
    // address would carry the session's signature.
    Q_INVOKABLE QString fullApiURL(const QString& id) const;
    static QString getRelativePath(const QString& id, ArtQuality quality);
    // The cover's file in the current server's folder; empty without a server.
    QString getAbsolutePath(const QString& id, ArtQuality quality) const;

    // What the memory cache holds for a cover id of the current server (for tests and
    // diagnostics).
    std::optional<ArtworkData> cached(const QString& id) const;

private:
    QCoro::Task<Result<ArtworkData>> loadArtworkData(QString id, ArtQuality quality);
    QCoro::Task<Result<QString>> fetchArtworkFile(QString id, ArtQuality quality, QString path);

    QString coverPath(const QString& id, ArtQuality quality) const;
    // The memory cache's and the flights' name of a cover: the server's folder and the id.
    QString cacheKey(const QString& id) const;

    HttpClient& m_http;
    const ServerStorage& m_storage;
    const ServerPaths* m_paths = nullptr;
    QHash<QString, ArtworkData> m_cache; // by cacheKey
    SharedFlights<QPair<QString, int>, Result<ArtworkData>> m_dataFlights;
    SharedFlights<QPair<QString, int>, Result<QString>> m_fileFlights;
};
