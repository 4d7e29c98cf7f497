/*
 * Renders the player's pictures as premultiplied ARGB images, using QPainter for shapes and
 * scaling and a hand-written Gaussian blur. The backdrop and the glow share one path: paint a
 * small image, copy it into float Pixels, blur those, write rounded bytes back, then paint the
 * result at its final size. The sheen takes two calls, tintedSheen for the coloured square and
 * turnedSheen for one angle of it, so the tint need not be repeated for each angle. No state is
 * kept between calls.
 */
#include "player_images.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace player_images {

namespace {

// The blur's share of its strength at height `y` (0 at the top, 1 at the bottom): 0.3 at a
// graded edge, rising smoothly to all of it over the edge's share of the height.
double band(double y, double topEdge, double bottomEdge)
{
    const auto smooth = [](double edge, double x) {
        // The inner clamp keeps the divisor above zero, the outer one holds heights beyond the
        // edge's share at 1. With an edge of 0.5 and y = 0.25, t is 0.5, the step is 0.5 and the
        // band 0.65.
        const double t = std::clamp(x / std::clamp(edge, 0.001, 1.0), 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    // The two edges multiply, so where their ranges overlap the blur is weaker than either alone
    // gives. An edge of 0 leaves its side at full strength.
    double g = 1;
    if (topEdge > 0) g *= 0.3 + 0.7 * smooth(topEdge, y);
    if (bottomEdge > 0) g *= 0.3 + 0.7 * smooth(bottomEdge, 1 - y);
    return g;
}

// Normalised Gaussian weights for a standard deviation of `sigma` samples, over +-3 sigma.
std::vector<float> gaussian(double sigma)
{
    // `sigma` divides below, so it must be above zero. A sigma of 2 gives a radius of 6 and 13
    // weights.
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> w(2 * radius + 1);
    double total = 0;
    for (int i = -radius; i <= radius; ++i) {
        w[i + radius] = float(std::exp(-0.5 * (i / sigma) * (i / sigma)));
        total += w[i + radius];
    }
    // The cut tails leave the sum off 1; dividing by it keeps flat areas at their brightness and
    // opacity.
    for (float& x : w) x = float(x / total);
    return w;
}

// Premultiplied pixels as floats, four to a pixel, row by row.
struct Pixels {
    int width = 0, height = 0;
    std::vector<float> v;
    // The cast comes first so that the whole product is computed in std::size_t and not in int.
    float* row(int y) { return v.data() + std::size_t(y) * width * 4; }
    const float* row(int y) const { return v.data() + std::size_t(y) * width * 4; }
};

// Reads the scan lines as QRgb, so the image must have 32-bit pixels. The channels are taken as
// stored: a premultiplied image stays premultiplied, which keeps the colour of transparent pixels
// out of the blur's averages.
Pixels toPixels(const QImage& image)
{
    Pixels p{image.width(), image.height(), std::vector<float>(std::size_t(image.width()) * image.height() * 4)};
    for (int y = 0; y < p.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        float* out = p.row(y);
        for (int x = 0; x < p.width; ++x, out += 4) {
            out[0] = float(qRed(line[x]));
            out[1] = float(qGreen(line[x]));
            out[2] = float(qBlue(line[x]));
            out[3] = float(qAlpha(line[x]));
        }
    }
    return p;
}

// The graded two-pass blur: along each row, then along each column, the standard deviation of
// both passes taken at the height of the pixel written.
Pixels blur(const Pixels& in, double sigma, double topEdge, double bottomEdge)
{
    const int w = in.width, h = in.height;
    // The height is taken at the pixel's centre, so the top and bottom rows mirror each other: of
    // 4 rows, the first is at 0.125 and the last at 0.875.
    const auto sigmaAt = [&](int y) { return sigma * band((y + 0.5) / h, topEdge, bottomEdge); };
    Pixels across{w, h, std::vector<float>(in.v.size())};
    for (int y = 0; y < h; ++y) {
        const double s = sigmaAt(y);
        const float* src = in.row(y);
        float* dst = across.row(y);
        // At 0.05 the nearest neighbour's weight is exp(-200), nothing in a float, so a copy gives
        // the same row. It also keeps a sigma of 0 out of gaussian().
        if (s < 0.05) {
            std::copy(src, src + w * 4, dst);
            continue;
        }
        const auto k = gaussian(s);
        const int r = int(k.size() / 2);
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int i = -r; i <= r; ++i) {
                // Beyond the ends the edge pixel is repeated, so the weights still add up to 1 and
                // the borders don't fade.
                const float* p = src + std::clamp(x + i, 0, w - 1) * 4;
                const float wt = k[i + r];
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * wt;
            }
            std::copy(acc, acc + 4, dst + x * 4);
        }
    }
    // The second pass reads rows above and below the one it writes, so `across` must be complete
    // and the result needs its own buffer.
    Pixels out{w, h, std::vector<float>(in.v.size())};
    for (int y = 0; y < h; ++y) {
        const double s = sigmaAt(y);
        float* dst = out.row(y);
        if (s < 0.05) {
            std::copy(across.row(y), across.row(y) + w * 4, dst);
            continue;
        }
        const auto k = gaussian(s);
        const int r = int(k.size() / 2);
        std::fill(dst, dst + w * 4, 0.0f);
        // Whole rows are weighted and added up, which reads memory in order instead of jumping
        // down each column. The row must start at zero for this.
        for (int i = -r; i <= r; ++i) {
            const float* src = across.row(std::clamp(y + i, 0, h - 1));
            const float wt = k[i + r];
            for (int j = 0; j < w * 4; ++j) dst[j] += src[j] * wt;
        }
    }
    return out;
}

} // namespace

QImage backdrop(const QImage& picture, const BackdropLook& look)
{
    const int w = look.size.width(), h = look.size.height();
    if (w <= 0 || h <= 0) return {};
    // The picture, cropped to fill the panel and scaled about its centre, at half resolution.
    const int hw = std::max(1, (w + 1) / 2), hh = std::max(1, (h + 1) / 2);
    // The half sizes are rounded up, so 101 pixels become 51 and a one-pixel panel still has a
    // pixel. A null picture leaves this image transparent, and the backdrop is then the plain
    // dominant colour under the veil.
    QImage half(hw, hh, QImage::Format_ARGB32_Premultiplied);
    half.fill(Qt::transparent);
    if (!picture.isNull()) {
        QPainter p(&half);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The larger ratio covers both sides. A 400x200 picture in a 100x100 half image gets 0.5,
        // is drawn 200x100 from x = -50, and loses 50 pixels on each side.
        const double k = std::max(double(hw) / picture.width(), double(hh) / picture.height()) * look.scale;
        const QSizeF drawn(picture.width() * k, picture.height() * k);
        p.drawImage(QRectF(QPointF((hw - drawn.width()) / 2, (hh - drawn.height()) / 2), drawn), picture);
    }
    // Each pixel here stands for about two device pixels, so the standard deviation is halved too.
    Pixels pixels = blur(toPixels(half), look.blurStrength / 2, look.topEdge, look.bottomEdge);

    // Over the dominant colour, under the veil.
    const float dom[3] = {float(look.dominant.red()), float(look.dominant.green()), float(look.dominant.blue())};
    // The veil is black, so laying it over a colour is just a multiplication: a veil of 0.4 turns
    // 200 into 120.
    const float keep = float(1 - std::clamp(look.veil, 0.0, 1.0));
    for (int y = 0; y < hh; ++y) {
        const float* src = pixels.row(y);
        auto* line = reinterpret_cast<QRgb*>(half.scanLine(y));
        for (int x = 0; x < hw; ++x, src += 4) {
            // The picture's channels are already multiplied by its alpha, so only the dominant
            // colour needs weighting. At alpha 51 a stored 40 over a dominant 100 gives 40 + 0.8 *
            // 100 = 120.
            const float under = 1 - src[3] / 255.0f;
            const auto channel = [&](int c) {
                return std::clamp(int((src[c] + under * dom[c]) * keep + 0.5f), 0, 255);
            };
            // qRgb sets the alpha to 255, so the half image is opaque and only the final shape
            // decides what is transparent.
            line[x] = qRgb(channel(0), channel(1), channel(2));
        }
    }

    // Back to full resolution, cut to the rounded rectangle.
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The picture is the brush of the shape, not drawn through a clip, so antialiasing smooths the
    // rounded corners.
    QBrush brush(half);
    // Each axis has its own exact ratio because of the rounding up: 51 pixels are stretched by
    // 101/51, not by 2, and end at the panel's edge.
    brush.setTransform(QTransform::fromScale(double(w) / hw, double(h) / hh));
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    if (look.radius > 0) p.drawRoundedRect(QRectF(0, 0, w, h), look.radius, look.radius);
    else p.drawRect(QRectF(0, 0, w, h));
    return out;
}

QImage recordLabel(const QImage& cover, int side)
{
    if (side <= 0 || cover.isNull()) return {};
    // The middle of the cover's square: the label's share of the cover's size under the disc.
    const double square = std::min(cover.width(), cover.height());
    // The share is relative to the cover, not to the record: 0.46 / 0.88 of an 880-pixel square is
    // 460 pixels.
    const double shown = square * kRecordLabelShare / kRecordCoverShare;
    const QImage middle =
        cover.copy(QRectF((cover.width() - shown) / 2, (cover.height() - shown) / 2, shown, shown).toRect())
            .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The brush's texture starts at (0, 0), as the circle's box does, so `middle` has to be
    // exactly `side` pixels across to line up.
    p.setBrush(QBrush(middle));
    p.drawEllipse(QRectF(0, 0, side, side));
    return out;
}

QImage tintedSheen(const QImage& effect, const QColor& tint, int side)
{
    if (side <= 0 || effect.isNull()) return {};
    QImage out = effect.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // SourceIn keeps the tint only in proportion to the alpha already there: the effect's own
    // colours vanish, and a translucent tint lowers the opacity further.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), tint);
    return out;
}

QImage turnedSheen(const QImage& tinted, double turns)
{
    if (tinted.isNull()) return {};
    // The width serves for both sides, as tintedSheen makes squares.
    const int side = tinted.width();
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The last of these applies first: the centre moves to the origin, the picture turns there and
    // moves back. A quarter turn is 90 degrees.
    p.translate(side / 2.0, side / 2.0);
    p.rotate(turns * 360);
    p.translate(-side / 2.0, -side / 2.0);
    p.drawImage(0, 0, tinted);
    // The band stays still while the sheen turns, so the mask must not be rotated with it.
    p.resetTransform();
    // From the top-right corner (0) to the bottom-left one (1): the band is bright across the middle.
    QLinearGradient band(side, 0, 0, side);
    // Only the alpha of these colours counts. 51 of 255 is 0.2, and half-way up the ramp, at 0.45,
    // it is 153, or 0.6.
    const QColor dim(0, 0, 0, 51), bright(0, 0, 0, 255);
    band.setColorAt(0, dim);
    band.setColorAt(0.4, dim);
    band.setColorAt(0.5, bright);
    band.setColorAt(0.6, dim);
    band.setColorAt(1, dim);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillRect(out.rect(), band);
    return out;
}

QImage glow(QSize size, double glowRadius, double cornerRadius, const QColor& color)
{
    if (size.isEmpty()) return {};
    // One corner's worth on each side of a one-pixel middle, blurred once.
    const int border = int(std::ceil(2 * glowRadius + cornerRadius)) + 1;
    // The border holds the inset, the corner and two standard deviations of the blur. A glow of 10
    // with corners of 12 gives a border of 33 and a tile 67 across.
    const int side = 2 * border + 1;
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(glowRadius, glowRadius, side - 2 * glowRadius, side - 2 * glowRadius), cornerRadius,
                          cornerRadius);
    }
    const Pixels blurred = blur(toPixels(tile), glowRadius / 2, 0, 0);
    for (int y = 0; y < side; ++y) {
        const float* src = blurred.row(y);
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < side; ++x, src += 4) {
            // All four channels get the same weights, so the colours stay at or below the alpha
            // and can be stored as premultiplied bytes.
            const auto c = [&](int i) { return std::clamp(int(src[i] + 0.5f), 0, 255); };
            line[x] = qRgba(c(0), c(1), c(2), c(3));
        }
    }

    // The tile's corners at the corners, its middle row and column stretched between them.
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    const int w = size.width(), h = size.height();
    // In a small picture the corners shrink to half its size: with a border of 33 and a width of
    // 50, bx is 25 and the middle column is empty and skipped.
    const int bx = std::min(border, w / 2), by = std::min(border, h / 2);
    const int mw = w - 2 * bx, mh = h - 2 * by;
    const int xs[3] = {0, bx, w - bx}, ws[3] = {bx, mw, bx};
    const int ys[3] = {0, by, h - by}, hs[3] = {by, mh, by};
    // The right and bottom pieces are measured from the tile's far edges, so shrunken corners keep
    // their outermost pixels.
    const int txs[3] = {0, border, side - bx}, tws[3] = {bx, 1, bx};
    const int tys[3] = {0, border, side - by}, ths[3] = {by, 1, by};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (ws[col] > 0 && hs[row] > 0)
                p.drawImage(QRect(xs[col], ys[row], ws[col], hs[row]), tile,
                            QRect(txs[col], tys[row], tws[col], ths[row]));
    return out;
}

QImage readPicture(const QString& path, int maxSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size is asked for before decoding, so a large picture can be scaled as it is read:
    // 3000x2000 with a limit of 600 becomes 600x400. Smaller pictures are not enlarged.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxSide)
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace player_images
