#include "image_item.h"

#include <QQuickWindow>
#include <QSGImageNode>

ImageItem::ImageItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

QString ImageItem::filePath(const QUrl& url)
{
    if (url.scheme() == u"qrc") return u':' + url.path();
    return url.toLocalFile();
}

// The picture is drawn in the frame's polish step and handed over in the same frame's sync:
// asking for both now keeps it to one frame (an update asked for while polishing would ask for
// a second one). A hidden item draws nothing until it is shown.
void ImageItem::redraw()
{
    _pictureStale = true;
    if (!isVisible()) return;
    polish();
    update();
}

void ImageItem::updatePolish()
{
    if (!_pictureStale || !isVisible()) return;
    _pictureStale = false;
    _picture = draw(window() ? window()->effectiveDevicePixelRatio() : 1.0);
    _textureStale = true;
}

QSGNode* ImageItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(old);
    if (_textureStale) {
        _textureStale = false;
        if (_picture.image.isNull() || _picture.rect.isEmpty()) {
            delete node;
            return nullptr;
        }
        if (!node) {
            node = window()->createImageNode();
            node->setFiltering(QSGTexture::Linear);
            node->setOwnsTexture(true);
        }
        node->setTexture(window()->createTextureFromImage(_picture.image));
        node->setSourceRect(QRectF(QPointF(0, 0), _picture.image.size()));
        // The texture holds its own copy: the picture is not kept twice.
        _picture.image = QImage();
    } else if (!node && !_picture.rect.isEmpty()) {
        // The scene graph dropped the node (and its texture): draw the picture again.
        QMetaObject::invokeMethod(this, &ImageItem::redraw, Qt::QueuedConnection);
        return nullptr;
    }
    if (node) node->setRect(_picture.rect);
    return node;
}

void ImageItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    // A texture belongs to its window's scene graph, and the picture is made at its pixel ratio.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) redraw();
    if (change == ItemVisibleHasChanged && _pictureStale) redraw();
    QQuickItem::itemChange(change, value);
}

void ImageItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    if (newGeometry.size() != oldGeometry.size()) redraw();
    QQuickItem::geometryChange(newGeometry, oldGeometry);
}
