#include "player_image_items.h"

#include "player_images.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>

#include <cmath>

namespace {

QString pathOf(const QUrl& url)
{
    if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
    if (url.isLocalFile()) return url.toLocalFile();
    return url.toString();
}

// The record's own pictures, read once for the whole program.
const QImage& asset(const QString& path)
{
    static QHash<QString, QImage> read;
    auto it = read.find(path);
    if (it == read.end()) it = read.insert(path, player_images::readPicture(path, 1024));
    return *it;
}

constexpr int kCoverSide = 800;
} // namespace

MadeImageItem::MadeImageItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void MadeImageItem::remake()
{
    m_stale = true;
    showNew();
}

// The picture is made in the frame's polish step and handed over in the same frame's sync:
// marking both now keeps it to one frame (an update asked for while polishing would ask for a
// second one).
void MadeImageItem::showNew()
{
    if (!isVisible()) return;
    polish();
    update();
}

void MadeImageItem::readPicture(const QUrl& url, int maxSide, std::function<void(QImage)> done)
{
    const int read = ++m_reads;
    QPointer<MadeImageItem> self(this);
    const QString path = pathOf(url);
    QThreadPool::globalInstance()->start([self, read, path, maxSide, done = std::move(done)] {
        QImage picture = player_images::readPicture(path, maxSide);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, read, done, picture = std::move(picture)] {
                if (self && self->m_reads == read) done(picture);
            },
            Qt::QueuedConnection);
    });
}

void MadeImageItem::updatePolish()
{
    if (!m_stale || !window()) return;
    const double dpr = window()->effectiveDevicePixelRatio();
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    m_stale = false;
    m_image = pixels.isEmpty() ? QImage() : make(pixels);
    m_newImage = true;
}

QSGNode* MadeImageItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(old);
    if (m_newImage) {
        m_newImage = false;
        if (m_image.isNull()) {
            delete node;
            return nullptr;
        }
        if (!node) {
            node = window()->createImageNode();
            node->setOwnsTexture(true);
            node->setFiltering(QSGTexture::Linear);
        }
        node->setTexture(window()->createTextureFromImage(m_image));
        m_image = QImage(); // the texture holds it now
    }
    if (node) node->setRect(boundingRect());
    return node;
}

void MadeImageItem::geometryChange(const QRectF& now, const QRectF& before)
{
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size()) remake();
}

void MadeImageItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        if (change != ItemVisibleHasChanged) m_stale = true;
        if (m_stale) showNew();
    }
}

void PlayerBackdrop::setSource(const QUrl& source)
{
    if (m_source == source) return;
    m_source = source;
    emit sourceChanged();
    if (m_ready) {
        m_ready = false;
        emit readyChanged();
    }
    readPicture(source, kCoverSide, [this](QImage picture) {
        m_picture = std::move(picture);
        m_ready = true;
        emit readyChanged();
        remake();
    });
}

QImage PlayerBackdrop::make(QSize pixelSize)
{
    const double dpr = window()->effectiveDevicePixelRatio();
    player_images::BackdropLook look;
    look.size = pixelSize;
    look.dominant = m_dominant;
    look.scale = m_scale;
    look.blurStrength = m_blurStrength * dpr;
    look.topEdge = m_topEdge;
    look.bottomEdge = m_bottomEdge;
    look.radius = m_radius * dpr;
    look.veil = m_veil;
    return player_images::backdrop(m_picture, look);
}

void RecordLabel::setCover(const QUrl& cover)
{
    if (m_cover == cover) return;
    m_cover = cover;
    emit coverChanged();
    readPicture(cover, kCoverSide, [this](QImage picture) {
        const bool was = coverReady();
        m_picture = std::move(picture);
        if (was != coverReady()) emit coverReadyChanged();
        remake();
    });
}

QImage RecordLabel::make(QSize pixelSize)
{
    const int side = std::min(pixelSize.width(), pixelSize.height());
    return player_images::recordLabel(m_picture, side);
}

QImage RecordSheen::make(QSize pixelSize)
{
    // A soft light: made at half the size and drawn stretched, a quarter of the work per step.
    const int side = std::max(1, std::min(pixelSize.width(), pixelSize.height()) / 2);
    if (m_tinted.width() != side || m_tintedWith != m_tint) {
        m_tinted = player_images::tintedSheen(asset(QStringLiteral(":/assets/vinyl/vinyl-effect.png")), m_tint, side);
        m_tintedWith = m_tint;
    }
    return player_images::turnedSheen(m_tinted, m_turns);
}

QImage PanelGlow::make(QSize pixelSize)
{
    const double dpr = window()->effectiveDevicePixelRatio();
    return player_images::glow(pixelSize, m_glowRadius * dpr, m_cornerRadius * dpr, m_color);
}
