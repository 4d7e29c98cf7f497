/*
 * Paints an album cover with QPainter and saves it as a large and a small JPEG. writeCover() lays
 * down a diagonal gradient, has drawShapes() paint one of eight motifs in tints of the same base
 * colour, then darkens the corners. The small picture is scaled from the finished large one, so
 * both show the same design.
 */
#include "cover_art.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace corvane::server {

namespace {

constexpr int kHighSize = 600;
constexpr int kLowSize = 96;

// Expects a painter on a kHighSize square. All positions are fractions of that side, and later
// shapes cover earlier ones, so the drawing order within each style matters. Styles that need an
// outline set a pen and put NoPen back afterwards.
void drawShapes(QPainter& p, const QColor& base, CoverStyle style)
{
    const QColor light = base.lighter(135);
    const QColor dark = base.darker(160);
    const QColor accent(255, 255, 255, 210);
    const double s = kHighSize;
    p.setPen(Qt::NoPen);

    switch (style) {
    case CoverStyle::Rings:
        // Largest first, or the big discs would hide the small ones: radii run from 240 down to 48
        // pixels, dark and light in turn.
        for (int i = 5; i >= 1; --i) {
            p.setBrush(i % 2 ? dark : light);
            const double r = s * 0.08 * i;
            p.drawEllipse(QPointF(s / 2, s / 2), r, r);
        }
        p.setBrush(accent);
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.03, s * 0.03);
        break;
    case CoverStyle::Spiral: {
        // Without NoBrush the open path would be filled as well as stroked.
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(s / 2, s / 2);
        // Three turns, with the radius growing with the angle: at 6 pi it is about 18.85 * 600 *
        // 0.022 = 249 pixels, inside the half side of 300.
        for (double a = 0; a < 6 * std::numbers::pi; a += 0.05) {
            const double r = a * s * 0.022;
            path.lineTo(s / 2 + r * std::cos(a), s / 2 + r * std::sin(a));
        }
        p.setPen(QPen(light, s * 0.03, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.04, s * 0.04);
        break;
    }
    case CoverStyle::Waves:
        for (int band = 0; band < 4; ++band) {
            QPainterPath path;
            // The bands start at 270, 342, 414 and 486 pixels and each is filled down to the
            // bottom edge, so every band covers the lower part of the one before it.
            const double y0 = s * (0.45 + band * 0.12);
            path.moveTo(0, s);
            path.lineTo(0, y0);
            for (double x = 0; x <= s; x += 6)
                path.lineTo(x, y0 + std::sin(x / s * 4 * std::numbers::pi + band) * s * 0.04);
            path.lineTo(s, s);
            path.closeSubpath();
            p.setBrush(band % 2 ? light : dark);
            p.drawPath(path);
        }
        p.setBrush(accent);
        p.drawEllipse(QPointF(s * 0.75, s * 0.22), s * 0.06, s * 0.06);
        break;
    case CoverStyle::Mountains: {
        const QPolygonF back{{0, s}, {s * 0.3, s * 0.35}, {s * 0.55, s * 0.7}, {s * 0.8, s * 0.3}, {s, s * 0.6},
                             {s, s}};
        p.setBrush(light);
        p.drawPolygon(back);
        const QPolygonF front{{0, s}, {0, s * 0.75}, {s * 0.4, s * 0.55}, {s * 0.7, s * 0.8}, {s, s * 0.7}, {s, s}};
        p.setBrush(dark);
        p.drawPolygon(front);
        // The tip is the right-hand peak of `back`, and the two lower corners lie on its slopes.
        const QPolygonF snow{{s * 0.8, s * 0.3}, {s * 0.74, s * 0.39}, {s * 0.86, s * 0.39}};
        p.setBrush(accent);
        p.drawPolygon(snow);
        break;
    }
    case CoverStyle::Dots:
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 6; ++col) {
                p.setBrush((row + col) % 3 == 0 ? dark : light);
                // The remainder 0 to 4 gives radii of 12 to 26.4 pixels; with centres 96 pixels
                // apart, dots never touch. Row 1, column 2: 13 % 5 = 3, so 600 * 0.038 = 22.8
                // pixels.
                const double r = s * (0.02 + 0.006 * ((row * 7 + col * 3) % 5));
                p.drawEllipse(QPointF(s * (0.1 + col * 0.16), s * (0.1 + row * 0.16)), r, r);
            }
        p.setBrush(accent);
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.05, s * 0.05);
        break;
    case CoverStyle::Grid:
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                // Skipping odd sums leaves a checkerboard. The diagonal, where i == j, always has
                // an even sum and so is drawn in full.
                if ((i + j) % 2) continue;
                p.setBrush(i == j ? dark : light);
                p.drawRect(QRectF(s * (0.06 + i * 0.18), s * (0.06 + j * 0.18), s * 0.16, s * 0.16));
            }
        p.setBrush(accent);
        // Exactly the middle cell, i = j = 2: 0.06 + 2 * 0.18 = 0.42.
        p.drawRect(QRectF(s * 0.42, s * 0.42, s * 0.16, s * 0.16));
        break;
    case CoverStyle::Stripes:
        for (int i = 0; i < 7; ++i) {
            p.setBrush(i % 2 ? light : dark);
            p.drawRect(QRectF(0, s * (0.55 + i * 0.06), s, s * 0.03));
        }
        p.setBrush(accent);
        p.drawRect(QRectF(s * 0.47, s * 0.12, s * 0.06, s * 0.36)); // a lighthouse
        p.drawEllipse(QPointF(s * 0.5, s * 0.12), s * 0.05, s * 0.05);
        break;
    case CoverStyle::Marble:
        for (int i = 0; i < 6; ++i) {
            QPainterPath vein;
            // The veins start and end a tenth of the side outside the picture, so their ends are
            // not seen.
            vein.moveTo(-s * 0.1, s * (0.1 + i * 0.17));
            vein.cubicTo(s * 0.3, s * (0.0 + i * 0.2), s * 0.6, s * (0.3 + i * 0.1), s * 1.1, s * (0.15 + i * 0.15));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(i % 2 ? light : dark, s * (0.008 + 0.006 * (i % 3))));
            p.drawPath(vein);
        }
        p.setPen(Qt::NoPen);
        break;
    }
}

} // namespace

void writeCover(const std::filesystem::path& highQuality, const std::filesystem::path& lowQuality, uint32_t rgb,
                CoverStyle style)
{
    QImage image(kHighSize, kHighSize, QImage::Format_RGB32);
    const QColor base = QColor::fromRgb(rgb);
    {
        // The inner scope ends the painter before the image is saved and scaled.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient background(0, 0, kHighSize, kHighSize);
        background.setColorAt(0, base.lighter(115));
        background.setColorAt(1, base.darker(125));
        p.fillRect(image.rect(), background);
        drawShapes(p, base, style);
        // A soft vignette gives depth without changing the dominant colour.
        QRadialGradient vignette(kHighSize / 2.0, kHighSize / 2.0, kHighSize * 0.75);
        // Clear up to 0.6 of the 450 pixel radius, that is 270 pixels from the centre. The
        // corners, about 424 pixels out, get an alpha near 60.
        vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
        vignette.setColorAt(1, QColor(0, 0, 0, 70));
        p.fillRect(image.rect(), vignette);
    }
    if (!image.save(QString::fromStdString(highQuality.string()), "JPEG", 90))
        throw std::runtime_error("cannot write " + highQuality.string());
    // Scaled from the image in memory, not from the saved JPEG, so the small cover is compressed
    // only once.
    const QImage small = image.scaled(kLowSize, kLowSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!small.save(QString::fromStdString(lowQuality.string()), "JPEG", 90))
        throw std::runtime_error("cannot write " + lowQuality.string());
}

} // namespace corvane::server
