#pragma once

#include "image_item.h"

#include <QUrl>

// A picture file shown with rounded corners, filling the item and cropped to its shape (as
// Image.PreserveAspectCrop): an album cover rounded by 8, a round avatar. The corners are cut
// out of the picture in C++, where a mask would take a shader, which draws nothing in the
// software back-end. The file (file: or qrc:) is read away from the UI thread; each file is
// read once for each size in device pixels.
class RoundedImage : public ImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // The corner radius; 0 keeps the corners square, half the side makes a circle.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    // The values of Image.status.
    enum Status { Null, Ready, Loading, Error };
    Q_ENUM(Status)

    explicit RoundedImage(QQuickItem* parent = nullptr);

    QUrl source() const { return _source; }
    void setSource(const QUrl& source);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    Status status() const { return _status; }

    // `picture` cropped to fill `pixels`, its corners rounded by `radius` pixels.
    static QImage rounded(const QImage& picture, QSize pixels, qreal radius);

signals:
    void sourceChanged();
    void radiusChanged();
    void statusChanged();

protected:
    Picture draw(qreal pixelRatio) override;
    void componentComplete() override;

private:
    void load(qreal pixelRatio);
    void loaded(const QUrl& source, QSize pixels, const QImage& picture);
    void setStatus(Status status);

    QUrl _source;
    qreal _radius = 0;
    Status _status = Null;
    // The file as read, scaled to cover `_pixels`, which is what it was read for.
    QImage _picture;
    QSize _pixels;
};
