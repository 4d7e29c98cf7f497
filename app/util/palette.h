#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// Colours of an image for painting around it: a median-cut quantiser over a downscaled copy,
// with the swatches scored against targets (as Material palettes do).
namespace palette {

struct Swatch {
    QColor color;
    int population = 0;
};

struct Settings {
    int maxColors = 16; // boxes of the median cut
    int longSide = 112; // the image is downscaled to this many pixels on its long side
};

struct Palette {
    QList<Swatch> swatches; // most populous first
    std::optional<QColor> dominant; // the most populous swatch
    std::optional<QColor> lightMuted; // light (lightness ~0.74) and muted (saturation ~0.3)
};

// Quantises an image (any size; it is downscaled first).
Palette fromImage(const QImage& image, const Settings& settings = {});

// Decodes an image file at a reduced size (the decoder skips the detail that the quantiser
// would throw away) and quantises it. Throws std::runtime_error when the file cannot be decoded.
Palette fromFile(const QString& path, const Settings& settings = {});

// Relative luminance (sRGB, WCAG) of a colour, 0 to 1.
double relativeLuminance(const QColor& color);

} // namespace palette
