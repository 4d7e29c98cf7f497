#include "rounded_image.h"

#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <vector>

namespace {

// Reads the file, scaled down (never up) to cover `pixels`; a null image when it cannot be read.
QImage readCovering(const QString& path, QSize pixels)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && pixels.isValid() && full.width() > pixels.width() && full.height() > pixels.height())
        reader.setScaledSize(full.scaled(pixels, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

// Files being read, with the items waiting for each: the rows of a list that show the same
// default picture read it once.
struct Reading {
    std::vector<QPointer<RoundedImage>> waiting;
};
QHash<QString, std::shared_ptr<Reading>>& readings()
{
    static QHash<QString, std::shared_ptr<Reading>> pending;
    return pending;
}

} // namespace

RoundedImage::RoundedImage(QQuickItem* parent) : ImageItem(parent) { }

void RoundedImage::setSource(const QUrl& source)
{
    if (source == _source) return;
    _source = source;
    _picture = {};
    _pixels = {};
    setStatus(source.isEmpty() ? Null : Loading);
    emit sourceChanged();
    if (isComponentComplete()) redraw();
}

void RoundedImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _radius)) return;
    _radius = radius;
    redraw();
    emit radiusChanged();
}

void RoundedImage::componentComplete()
{
    ImageItem::componentComplete();
    redraw();
}

ImageItem::Picture RoundedImage::draw(qreal pixelRatio)
{
    const QSize pixels = (size() * pixelRatio).toSize();
    if (_source.isEmpty() || pixels.isEmpty()) return {};
    if (pixels != _pixels) {
        // Read for this size; the picture shows once it is read.
        load(pixelRatio);
        return {};
    }
    if (_picture.isNull()) return {};
    return {rounded(_picture, pixels, _radius * pixelRatio), boundingRect()};
}

void RoundedImage::load(qreal pixelRatio)
{
    const QSize pixels = (size() * pixelRatio).toSize();
    _pixels = pixels;
    _picture = {};
    setStatus(Loading);
    const QUrl source = _source;
    const QString path = filePath(source);
    const QString key = path + u'@' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height());
    auto& reading = readings()[key];
    const bool started = reading != nullptr;
    if (!started) reading = std::make_shared<Reading>();
    reading->waiting.emplace_back(this);
    if (started) return;
    QThreadPool::globalInstance()->start([source, path, pixels, key] {
        QImage picture = readCovering(path, pixels);
        // Back on the UI thread (the application lives as long as any item).
        QMetaObject::invokeMethod(qApp, [source, pixels, key, picture = std::move(picture)] {
            const std::shared_ptr<Reading> done = readings().take(key);
            if (!done) return;
            for (const QPointer<RoundedImage>& item : done->waiting)
                if (item) item->loaded(source, pixels, picture);
        });
    });
}

void RoundedImage::loaded(const QUrl& source, QSize pixels, const QImage& picture)
{
    if (source != _source || pixels != _pixels) return; // asked for something else meanwhile
    _picture = picture;
    setStatus(picture.isNull() ? Error : Ready);
    redraw();
}

void RoundedImage::setStatus(Status status)
{
    if (status == _status) return;
    _status = status;
    emit statusChanged();
}

QImage RoundedImage::rounded(const QImage& picture, QSize pixels, qreal radius)
{
    // The middle of the picture with the item's shape.
    const QSizeF crop = QSizeF(pixels).scaled(picture.size(), Qt::KeepAspectRatio);
    const QRectF from(QPointF((picture.width() - crop.width()) / 2, (picture.height() - crop.height()) / 2), crop);
    const QRectF to(QPointF(0, 0), pixels);

    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (radius > 0) {
        QPainterPath shape;
        shape.addRoundedRect(to, radius, radius);
        painter.fillPath(shape, Qt::black);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    }
    painter.drawImage(to, picture, from);
    return out;
}
