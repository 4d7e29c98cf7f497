#include "service/api/artwork/artwork_repository.h"

#include "service/api/path_ids.h"
#include "service/api/server_paths.h"
#include "service/http/http_client.h"
#include "service/storage/server_storage.h"
#include "util/logging.h"
#include "util/palette.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <QCoroFuture>

#include <variant>

namespace {

const QColor kNoLightMuted(0x9E9E9E);
const QColor kNoDominant(0x212121);

QPair<QString, int> flightKey(const QString& id, ArtQuality quality) { return {id, int(quality)}; }

// Decoding and quantising take a few milliseconds: they run on a pool thread so the UI thread
// never waits. A failure comes back as its text.
QFuture<std::variant<palette::Palette, QString>> extractInBackground(const QString& path)
{
    using Outcome = std::variant<palette::Palette, QString>;
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        try {
            promise->addResult(Outcome(palette::fromFile(path)));
        } catch (const std::exception& e) {
            promise->addResult(Outcome(QString::fromUtf8(e.what())));
        }
        promise->finish();
    });
    return future;
}

} // namespace

QString ArtworkRepository::apiURL(const QString& id, ArtQuality quality)
{
    return QStringLiteral("/api/images/covers/") + pathSegment(id) + QLatin1Char('/') + qualityName(quality);
}

QString ArtworkRepository::coverPath(const QString& id, ArtQuality quality) const
{
    return m_paths ? m_paths->cover(id, quality) : apiURL(id, quality);
}

QString ArtworkRepository::fullApiURL(const QString& id) const
{
    if (m_paths && !m_paths->coversArePublic()) return QString();
    return HttpClient::resolveAddress(m_http.baseUrl(), coverPath(id, ArtQuality::hq));
}

QString ArtworkRepository::getRelativePath(const QString& id, ArtQuality quality)
{
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString folder =
        quality == ArtQuality::hq ? QStringLiteral("album_covers_hq") : QStringLiteral("album_covers_lq");
    return folder + QLatin1Char('/') + digest.left(2) + QLatin1Char('/') + digest.mid(2, 2) + QLatin1Char('/') +
        digest + QStringLiteral(".jpg");
}

QString ArtworkRepository::getAbsolutePath(const QString& id, ArtQuality quality) const
{
    const QString folder = m_storage.folder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + getRelativePath(id, quality);
}

QString ArtworkRepository::cacheKey(const QString& id) const { return m_storage.folder() + QLatin1Char('\n') + id; }

std::optional<ArtworkData> ArtworkRepository::cached(const QString& id) const
{
    if (auto it = m_cache.constFind(cacheKey(id)); it != m_cache.constEnd()) return *it;
    return std::nullopt;
}

QCoro::Task<Result<QString>> ArtworkRepository::getArtworkFile(QString id, ArtQuality quality)
{
    const QString path = getAbsolutePath(id, quality);
    if (path.isEmpty()) co_return Result<QString>::err(QStringLiteral("Failed to get artwork: no server"));
    if (QFileInfo(path).isFile()) co_return Result<QString>::ok(path);
    // Named: g++ 12 destroys a lambda temporary of a co_await expression twice.
    std::function<QCoro::Task<Result<QString>>()> fetch = [this, id, quality, path] {
        return fetchArtworkFile(id, quality, path);
    };
    co_return co_await m_fileFlights.run(flightKey(cacheKey(id), quality), fetch);
}

QCoro::Task<Result<QString>> ArtworkRepository::fetchArtworkFile(QString id, ArtQuality quality, QString path)
{
    // The id is one segment of the request's path: "." or ".." would ask for another path.
    if (const auto unusable = unusablePathId({id}))
        co_return Result<QString>::err(QStringLiteral("Failed to get artwork: ") + *unusable);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        co_return Result<QString>::err(QStringLiteral("Failed to get artwork: cannot create the folder of ") + path);
    // A cover is never as large as an ordinary answer may be: the same cap applies.
    const QString address = coverPath(id, quality); // (a local: no temporary inside the co_await)
    QPointer<ArtworkRepository> self(this); // the repository lives for the run; tests end sooner
    const HttpResult result = co_await m_http.download(address, path, {}, true);
    if (!self) co_return Result<QString>::err(QStringLiteral("Failed to get artwork: the service has stopped"));
    if (!result.ok()) {
        qCDebug(lcArtwork) << "cover" << id << qualityName(quality) << "failed:" << result.error().messageOrNull();
        co_return Result<QString>::err(QStringLiteral("Failed to get artwork: ") + result.error().messageOrNull());
    }
    if (const auto refused = m_paths ? m_paths->refusedFile(result.response().contentType, path) : std::nullopt) {
        QFile::remove(path);
        co_return Result<QString>::err(QStringLiteral("Failed to get artwork: ") + *refused);
    }
    co_return Result<QString>::ok(path);
}

QCoro::Task<Result<ArtworkData>> ArtworkRepository::getArtworkData(QString id, ArtQuality quality)
{
    const QString key = cacheKey(id);
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd() && it->file(quality))
        co_return Result<ArtworkData>::ok(*it);
    std::function<QCoro::Task<Result<ArtworkData>>()> load = [this, id, quality] {
        return loadArtworkData(id, quality);
    };
    co_return co_await m_dataFlights.run(flightKey(key, quality), load);
}

QCoro::Task<Result<ArtworkData>> ArtworkRepository::loadArtworkData(QString id, ArtQuality quality)
{
    QPointer<ArtworkRepository> self(this); // the repository lives for the run; tests end sooner
    const QString key = cacheKey(id); // the server asked, whichever is current when the file comes
    const Result<QString> file = co_await getArtworkFile(id, quality);
    if (file.isError()) co_return Result<ArtworkData>::err(file.error());
    if (!self) co_return Result<ArtworkData>::err(QStringLiteral("Failed to get artwork: the service has stopped"));

    ArtworkData data;
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd()) {
        data = *it; // the other quality's file and the colours stay
        if (!QImageReader(file.value()).canRead()) {
            QFile::remove(file.value()); // not an image: as below
            co_return Result<ArtworkData>::err(QStringLiteral("Failed to get artwork: the cover is not an image"));
        }
    } else {
        const auto outcome = co_await extractInBackground(file.value());
        if (!self) co_return Result<ArtworkData>::err(QStringLiteral("Failed to get artwork: the service has stopped"));
        if (const QString* failure = std::get_if<QString>(&outcome)) {
            qCDebug(lcArtwork) << "no colours for cover" << id << ":" << *failure;
            // Not an image (an error page sent as a cover, an empty body): it must not stay
            // on disk, where the next request would take it for the cover.
            QFile::remove(file.value());
            co_return Result<ArtworkData>::err(QStringLiteral("Failed to get artwork colours: ") + *failure);
        }
        const palette::Palette& colours = std::get<palette::Palette>(outcome);
        data.lightMutedColor = colours.lightMuted.value_or(kNoLightMuted);
        data.dominantColor = colours.dominant.value_or(kNoDominant);
        data.contrastColor =
            palette::relativeLuminance(data.dominantColor) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
        data.hqFile.reset();
        data.lqFile.reset();
    }
    (quality == ArtQuality::hq ? data.hqFile : data.lqFile) = file.value();
    m_cache.insert(key, data);
    co_return Result<ArtworkData>::ok(data);
}
