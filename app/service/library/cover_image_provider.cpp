/*
 * Loads cover pictures for QML off the UI thread. A request hops to the UI thread, which looks up
 * the folder and starts a coroutine; that takes the cover from disk or else from the server, and a
 * pool thread decodes it. The outcome returns through a landing shared by the response and its
 * load, so either may end first.
 */
#include "service/library/cover_image_provider.h"

#include "service/api/subsonic/subsonic_catalogue_api.h"
#include "service/http/http_client.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QThreadPool>
#include <QSaveFile>
#include <QUrl>

#include <QCoroTask>

#include <algorithm>

// Where a decoded cover lands: the response while it exists (it may be cancelled and deleted
// while its cover is on its way).
struct Landing {
    QMutex mutex;
    QQuickImageResponse* response = nullptr;
};

class CoverResponse : public QQuickImageResponse {
public:
    CoverResponse() : landing(std::make_shared<Landing>()) { landing->response = this; }
    ~CoverResponse() override
    {
        // Waits for a settle() in progress. Later ones find null and do nothing, and a call
        // already queued is dropped by Qt along with its receiver.
        QMutexLocker lock(&landing->mutex);
        landing->response = nullptr;
    }

    QQuickTextureFactory* textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

    // From any thread: the picture or the reason there is none, unless the response is gone.
    static void settle(const std::shared_ptr<Landing>& landing, QImage image, QString error)
    {
        // Held until the call is queued, so the response cannot be deleted between the null check
        // and invokeMethod.
        QMutexLocker lock(&landing->mutex);
        auto* self = static_cast<CoverResponse*>(landing->response);
        if (!self) return;
        // Queued, so the members are written on the response's own thread, and finished() cannot
        // fire before requestImageResponse() has returned the response.
        QMetaObject::invokeMethod(
            self,
            [self, image = std::move(image), error = std::move(error)] {
                self->m_image = image;
                self->m_error = error;
                Q_EMIT self->finished();
            },
            Qt::QueuedConnection);
    }

    const std::shared_ptr<Landing> landing;

private:
    QImage m_image;
    QString m_error;
};

namespace {

// Reads a picture from `bytes`, scaled down to cover `requested` (when given).
QImage decode(const QByteArray& bytes, QSize requested)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Only ever shrinks, judged by width. A 1200x800 picture asked for at 300x300 is read at
    // 450x300, which covers the box undistorted; one 200 wide stays as it is. A request with a
    // zero side counts as empty and gives the full size.
    if (requested.isValid() && !requested.isEmpty() && size.isValid() && size.width() > requested.width())
        reader.setScaledSize(size.scaled(requested, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds the cover on disk or asks the server for it, then decodes it on a pool thread.
QCoro::Task<> load(SubsonicCatalogueApi& api, std::shared_ptr<Landing> landing, QString coverId, int size, QString path,
                   QSize requested)
{
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QThreadPool::globalInstance()->start([landing, path, requested] {
            const QImage image = decode(readFile(path), requested);
            CoverResponse::settle(landing, image, image.isNull() ? QStringLiteral("unreadable cover") : QString());
        });
        co_return;
    }
    // The other parameters are copies because the caller's variables are gone after this wait; the
    // api is a reference and must outlive it.
    const HttpResult answer = co_await api.getCoverArt(coverId, size);
    if (!answer.ok()) {
        CoverResponse::settle(landing, {}, answer.error().messageOrNull());
        co_return;
    }
    const QByteArray bytes = answer.response().body;
    QThreadPool::globalInstance()->start([landing, bytes, path, requested] {
        const QImage image = decode(bytes, requested);
        // Kept only once it has decoded, and as the server's own bytes, so the file may hold
        // another format than its .jpg name says; decode() goes by the content.
        if (!image.isNull() && !path.isEmpty() && QDir().mkpath(QFileInfo(path).absolutePath())) {
            // Renamed into place on commit, so another load never reads half a cover.
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) file.commit();
        }
        CoverResponse::settle(landing, image, image.isNull() ? QStringLiteral("not a picture") : QString());
    });
}

} // namespace

CoverImageProvider::CoverImageProvider(SubsonicCatalogueApi& api, std::function<QString()> folder)
    : m_api(api), m_folder(std::move(folder)), m_context(new QObject)
{
    // Queued calls run on the thread their receiver lives on, so this move is what brings requests
    // to the UI thread.
    m_context->moveToThread(QCoreApplication::instance()->thread());
}

CoverImageProvider::~CoverImageProvider() { m_context->deleteLater(); }

QString CoverImageProvider::source(const QString& coverId, int size)
{
    return QStringLiteral("image://cover/%1/").arg(size) + QString::fromLatin1(QUrl::toPercentEncoding(coverId));
}

QString CoverImageProvider::filePath(const QString& folder, const QString& coverId, int size)
{
    // A digest has a fixed length and only hex digits, so an id with slashes still makes one plain
    // file name.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(coverId.toUtf8(), QCryptographicHash::Sha256).toHex());
    return folder + QStringLiteral("/covers/%1/").arg(size) + digest + QStringLiteral(".jpg");
}

QQuickImageResponse* CoverImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    auto* response = new CoverResponse;
    // For "300/al-12" the size is 300 and the id al-12. Only the first slash splits; with none, or
    // one at the start, the size stays 0 and the request is refused.
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    bool sized = false;
    const int size = slash > 0 ? id.left(slash).toInt(&sized) : 0;
    const QString coverId = slash > 0 ? QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()) : QString();
    if (!sized || size <= 0 || size > 2048 || coverId.isEmpty()) {
        CoverResponse::settle(response->landing, {}, QStringLiteral("not a cover"));
        return response;
    }
    // The request starts on the UI thread, where the HTTP client lives and the folder is known.
    QMetaObject::invokeMethod(
        m_context,
        [api = &m_api, folder = m_folder, landing = response->landing, coverId, size, requestedSize] {
            // Works from copies and the api's address, not from the provider. The task load()
            // returns is not kept; the coroutine runs on without it.
            const QString root = folder ? folder() : QString();
            load(*api, landing, coverId, size, root.isEmpty() ? QString() : filePath(root, coverId, size),
                 requestedSize);
        },
        Qt::QueuedConnection);
    return response;
}
