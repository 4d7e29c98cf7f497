#pragma once

#include "image_item.h"

// The Material elevation shadow of a (rounded) rectangle, drawn in C++: put it in the shape that
// casts it, filling it, below it (z: -1). The same three shadows per elevation (a key, an
// ambient and a penumbra shadow, offset downwards and blurred) as the Material style's
// ElevationEffect, which takes a shader and so draws nothing in the software back-end.
class ElevationShadow : public ImageItem {
    Q_OBJECT
    QML_ELEMENT
    // 0 (no shadow) to 24.
    Q_PROPERTY(int elevation READ elevation WRITE setElevation NOTIFY elevationChanged)
    // The corner radius of the shape.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit ElevationShadow(QQuickItem* parent = nullptr);

    int elevation() const { return _elevation; }
    void setElevation(int elevation);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);

    // The shadow of a `size` shape with corners rounded by `radius`, at `elevation`, drawn at
    // `pixelRatio`; it covers the returned rect, in the shape's coordinates.
    static Picture shadow(QSizeF size, qreal radius, int elevation, qreal pixelRatio);

signals:
    void elevationChanged();
    void radiusChanged();

protected:
    Picture draw(qreal pixelRatio) override;

private:
    int _elevation = 0;
    qreal _radius = 0;
};
