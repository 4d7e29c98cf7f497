#include "elevation_shadow.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// One of the three shadows of an elevation: moved down by `offset`, grown by `spread` on every
// side, blurred by `blur`.
struct BoxShadow {
    int offset;
    int blur;
    int spread;
};

// Material Design's shadows for elevations 0 to 24 (the values Qt's Material style takes from
// Angular Material), and the opacity of each of the three.
constexpr std::array<std::array<BoxShadow, 3>, 25> kShadows{{
    {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},       {{{1, 3, 0}, {1, 1, 0}, {2, 1, -1}}},
    {{{1, 5, 0}, {2, 2, 0}, {3, 1, -2}}},      {{{1, 8, 0}, {3, 4, 0}, {3, 3, -2}}},
    {{{2, 4, -1}, {4, 5, 0}, {1, 10, 0}}},     {{{3, 5, -1}, {5, 8, 0}, {1, 14, 0}}},
    {{{3, 5, -1}, {6, 10, 0}, {1, 18, 0}}},    {{{4, 5, -2}, {7, 10, 1}, {2, 16, 1}}},
    {{{5, 5, -3}, {8, 10, 1}, {3, 14, 2}}},    {{{5, 6, -3}, {9, 12, 1}, {3, 16, 2}}},
    {{{6, 6, -3}, {10, 14, 1}, {4, 18, 3}}},   {{{6, 7, -4}, {11, 15, 1}, {4, 20, 3}}},
    {{{7, 8, -4}, {12, 17, 2}, {5, 22, 4}}},   {{{7, 8, -4}, {13, 19, 2}, {5, 24, 4}}},
    {{{7, 9, -4}, {14, 21, 2}, {5, 26, 4}}},   {{{8, 9, -5}, {15, 22, 2}, {6, 28, 5}}},
    {{{8, 10, -5}, {16, 24, 2}, {6, 30, 5}}},  {{{8, 11, -5}, {17, 26, 2}, {6, 32, 5}}},
    {{{9, 11, -5}, {18, 28, 2}, {7, 34, 6}}},  {{{9, 12, -6}, {19, 29, 2}, {7, 36, 6}}},
    {{{10, 13, -6}, {20, 31, 3}, {8, 38, 7}}}, {{{10, 13, -6}, {21, 33, 3}, {8, 40, 7}}},
    {{{10, 14, -6}, {22, 35, 3}, {8, 42, 7}}}, {{{11, 14, -7}, {23, 36, 3}, {9, 44, 8}}},
    {{{11, 15, -7}, {24, 38, 3}, {9, 46, 8}}},
}};
constexpr std::array<double, 3> kOpacity{0.2, 0.14, 0.12};

double smoothStep(double edge0, double edge1, double x)
{
    if (edge1 <= edge0) return x > edge0 ? 1 : 0;
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// One shadow drawn as the Material style draws it (a rectangular glow): the shape, moved down
// and grown by the spread, glows `blur / 2` beyond itself with corners rounded by the blur plus
// the shape's radius; the glow fades in over a band as wide as that radius twice, smoothly on
// each axis. Returns its opacity (0 to 1) at `p`.
struct Glow {
    QRectF outer; // where the glow ends
    double band; // how far inside `outer` it reaches full strength

    Glow(const QRectF& shape, double shapeRadius, const BoxShadow& s)
    {
        const QRectF cast = shape.adjusted(-s.spread, -s.spread + s.offset, s.spread, s.spread + s.offset);
        const double glowRadius = s.blur / 2.0;
        const double cornerRadius =
            std::clamp(s.blur + shapeRadius, 0.0, std::min(cast.width(), cast.height()) / 2 + glowRadius);
        const double reach = glowRadius + cornerRadius;
        outer = cast.adjusted(-reach, -reach, reach, reach);
        band = 0.95 * 0.95 * glowRadius + 2 * cornerRadius;
    }

    double at(QPointF p) const
    {
        const double dx = std::min(p.x() - outer.left(), outer.right() - p.x());
        const double dy = std::min(p.y() - outer.top(), outer.bottom() - p.y());
        if (dx <= 0 || dy <= 0) return 0;
        const double strength = smoothStep(0, band, dx) * smoothStep(0, band, dy);
        // Eased once more, over the style's "spread" of 0.05.
        const double eased = std::clamp((strength - 0.025) / 0.95, 0.0, 1.0);
        return eased * eased;
    }
};

} // namespace

ElevationShadow::ElevationShadow(QQuickItem* parent) : ImageItem(parent) { }

void ElevationShadow::setElevation(int elevation)
{
    elevation = std::clamp(elevation, 0, int(kShadows.size()) - 1);
    if (elevation == _elevation) return;
    _elevation = elevation;
    redraw();
    emit elevationChanged();
}

void ElevationShadow::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _radius)) return;
    _radius = radius;
    redraw();
    emit radiusChanged();
}

ImageItem::Picture ElevationShadow::draw(qreal pixelRatio) { return shadow(size(), _radius, _elevation, pixelRatio); }

ImageItem::Picture ElevationShadow::shadow(QSizeF size, qreal radius, int elevation, qreal pixelRatio)
{
    if (elevation <= 0 || size.isEmpty()) return {};
    const auto& shadows = kShadows[std::min<size_t>(elevation, kShadows.size() - 1)];
    const QRectF shape(QPointF(0, 0), size);
    const double shapeRadius = std::min({radius, size.width() / 2, size.height() / 2});
    std::array<std::optional<Glow>, 3> glows;
    QRectF area = shape;
    for (size_t i = 0; i < shadows.size(); ++i) {
        if (shadows[i].blur == 0 && shadows[i].offset == 0 && shadows[i].spread == 0) continue;
        glows[i].emplace(shape, shapeRadius, shadows[i]);
        area |= glows[i]->outer;
    }
    area = QRectF(area.toAlignedRect());
    const QSize pixels = (area.size() * pixelRatio).toSize();

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const QPointF p = area.topLeft() + QPointF(x + 0.5, y + 0.5) / pixelRatio;
            // Drawn one over the other: what shows through all three is what stays clear.
            double clear = 1;
            for (size_t i = 0; i < glows.size(); ++i)
                if (glows[i]) clear *= 1 - kOpacity[i] * glows[i]->at(p);
            line[x] = qRgba(0, 0, 0, qRound((1 - clear) * 255));
        }
    }
    image.setDevicePixelRatio(pixelRatio);
    return {image, area};
}
