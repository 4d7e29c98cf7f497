/*
 * Draws the player's pictures in two stages: image files are read on a pool thread, then make()
 * paints the result at the item's pixel size. readPicture parks a request, readWhenShown releases
 * it once the parent is visible, and startRead posts the answer back to the application's thread,
 * where a callback stores it and asks for a redraw. PanelGlow reads no file and draws from its
 * properties alone.
 */
#include "player_image_items.h"

#include "player_images.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QThreadPool>

#include <cmath>

namespace {

constexpr int kCoverSide = 800;
} // namespace

ImageItem::Picture PlayerImageItem::draw(qreal pixelRatio)
{
    // Rounds up so the picture covers the whole item: a width of 100.5 at ratio 1.5 is 150.75, so
    // 151 pixels.
    const QSize pixels(int(std::ceil(width() * pixelRatio)), int(std::ceil(height() * pixelRatio)));
    if (pixels.isEmpty()) return {};
    return {make(pixels, pixelRatio), boundingRect()};
}

void PlayerImageItem::readPicture(const QUrl& url, int maxSide, std::function<void(QImage)> done)
{
    ++m_reads; // an answer already on its way is stale from now on
    m_waiting = Read{url, maxSide, std::move(done)};
    readWhenShown();
}

void PlayerImageItem::readWhenShown()
{
    if (!m_waiting || !parentItem() || !parentItem()->isVisible()) return;
    Read read = std::move(*m_waiting);
    m_waiting.reset();
    startRead(std::move(read));
}

void PlayerImageItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    ImageItem::itemChange(change, value);
    if (change != ItemParentHasChanged) return;
    // The old parent's visibility must no longer release a read for this item.
    disconnect(m_parentShown);
    if (value.item)
        m_parentShown = connect(value.item, &QQuickItem::visibleChanged, this, &PlayerImageItem::readWhenShown);
    readWhenShown();
}

void PlayerImageItem::startRead(Read request)
{
    // Compared with m_reads when the answer arrives: if two reads start, the first holds 1 while
    // m_reads is 2, so its picture is dropped.
    const int read = m_reads;
    QPointer<PlayerImageItem> self(this);
    const QString path = filePath(request.url);
    QThreadPool::globalInstance()->start([self, read, path, maxSide = request.maxSide, done = std::move(request.done)] {
        QImage picture = player_images::readPicture(path, maxSide);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, read, done, picture = std::move(picture)] {
                // self is tested first because done holds a plain pointer to the item, which may
                // be gone by now.
                if (self && self->m_reads == read) done(picture);
            },
            Qt::QueuedConnection);
    });
}

void PlayerBackdrop::setSource(const QUrl& source)
{
    if (m_source == source) return;
    m_source = source;
    emit sourceChanged();
    // The old picture stays in m_picture and can still be drawn while ready is false.
    if (m_ready) {
        m_ready = false;
        emit readyChanged();
    }
    readPicture(source, kCoverSide, [this](QImage picture) {
        m_picture = std::move(picture);
        m_ready = true;
        emit readyChanged();
        redraw();
    });
}

QImage PlayerBackdrop::make(QSize pixelSize, qreal dpr)
{
    player_images::BackdropLook look;
    look.size = pixelSize;
    look.dominant = m_dominant;
    look.scale = m_scale;
    // Blur and radius are lengths in item units, so they are scaled to pixels like the size.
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
        // Going from one readable cover to another leaves coverReady true, so no signal is sent.
        if (was != coverReady()) emit coverReadyChanged();
        redraw();
    });
}

QImage RecordLabel::make(QSize pixelSize, qreal)
{
    const int side = std::min(pixelSize.width(), pixelSize.height());
    return player_images::recordLabel(m_picture, side);
}

void RecordSheen::componentComplete()
{
    PlayerImageItem::componentComplete();
    // Read once for the record, off the UI thread.
    readPicture(QUrl(QStringLiteral("qrc:/assets/vinyl/vinyl-effect.png")), 1024, [this](QImage effect) {
        m_effect = std::move(effect);
        // Drops the cached tint, which was made from the earlier effect.
        m_tinted = QImage();
        emit readyChanged();
        redraw();
    });
}

QImage RecordSheen::make(QSize pixelSize, qreal)
{
    if (m_effect.isNull()) return {};
    // A soft light: made at half the size and drawn stretched, a quarter of the work per step.
    const int side = std::max(1, std::min(pixelSize.width(), pixelSize.height()) / 2);
    // A change of turns alone reuses the tinted picture; only a new size or tint makes it again.
    if (m_tinted.width() != side || m_tintedWith != m_tint) {
        m_tinted = player_images::tintedSheen(m_effect, m_tint, side);
        m_tintedWith = m_tint;
    }
    return player_images::turnedSheen(m_tinted, m_turns);
}

QImage PanelGlow::make(QSize pixelSize, qreal dpr)
{
    return player_images::glow(pixelSize, m_glowRadius * dpr, m_cornerRadius * dpr, m_color);
}
