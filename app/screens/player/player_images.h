#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

// The player's pictures, made on the processor with QPainter and plain arithmetic. The screen
// draws them as plain images, so the GPU's scene graph and the software one (chosen on machines
// whose only OpenGL is a software rasteriser) draw the same player, and a step of the turning
// record repaints only the record.
namespace player_images {

// How the panel's backdrop looks at one point of the expansion.
struct BackdropLook {
    QSize size; // the panel, in device pixels
    QColor dominant; // under the picture
    double scale = 1; // of the picture, about the panel's centre
    double blurStrength = 0; // the blur's standard deviation, in device pixels
    double topEdge = 0; // share of the height over which the blur weakens towards the top
    double bottomEdge = 0; // ... and towards the bottom
    double radius = 0; // of the corners, in device pixels
    double veil = 0; // opacity of the black veil over it all
};

// The panel's backdrop: the dominant colour, the picture cropped to fill the panel and blurred
// (at half resolution, the blur weakened to 0.3 of its strength at the graded edges), the veil,
// all cut to a rounded rectangle with smooth corners.
QImage backdrop(const QImage& picture, const BackdropLook& look);

// The record's label: the part of the cover seen through the disc's hole, `side` pixels across.
// The cover, cropped to a square, lies under the disc 0.88 of the record across; the hole shows
// its middle, kRecordLabelShare of the record across, cut to a circle. The disc itself is the
// same at every angle, so only the label is turned.
inline constexpr double kRecordCoverShare = 0.88;
inline constexpr double kRecordLabelShare = 0.46;
QImage recordLabel(const QImage& cover, int side);

// The sheen's source: the effect picture's opacity in `tint`, `side` pixels across.
QImage tintedSheen(const QImage& effect, const QColor& tint, int side);

// The sheen turned clockwise by `turns`, kept to a bright diagonal band from the top-left to the
// bottom-right corner (0.2 of its opacity elsewhere, rising to all of it on the diagonal).
QImage turnedSheen(const QImage& tinted, double turns);

// A soft glow around a rounded rectangle filling `size`, reaching `glowRadius` beyond it on every
// side (so the rectangle is inset by that much), drawn from one small blurred corner picture.
QImage glow(QSize size, double glowRadius, double cornerRadius, const QColor& color);

// Reads a picture (a local file or a resource) scaled down to fit `maxSide`; a null image when it
// cannot be read.
QImage readPicture(const QString& path, int maxSide);

} // namespace player_images
