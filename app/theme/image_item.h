#pragma once

#include <QImage>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// An item that shows one picture made in C++ (with QPainter) as a texture: the base of the
// items that draw what would otherwise take a shader (rounded pictures, shadows), so that they
// look the same in every scene-graph back-end, the software one included.
//
// A subclass draws its picture in draw(), at the item's size in device pixels; the base asks for
// it again, once before the next frame, whenever the size, the window or its pixel ratio change,
// and whenever the subclass calls redraw(); a hidden item is drawn when it is shown again.
class ImageItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit ImageItem(QQuickItem* parent = nullptr);

protected:
    struct Picture {
        QImage image; // null: nothing to show
        QRectF rect; // in the item's coordinates; it may reach beyond the item
    };
    virtual Picture draw(qreal pixelRatio) = 0;
    void redraw();
    // The file a picture's URL names, for reading it: a local file or a resource (qrc:).
    static QString filePath(const QUrl& url);

    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    Picture _picture;
    bool _pictureStale = true;
    bool _textureStale = false;
};
