/*
 * Reduces an image to a few representative colours and picks a dominant and a light, muted one
 * among them. fromFile checks PNG chunk lengths, decodes at a reduced size and hands the image to
 * fromImage, which counts pixels in a coarse histogram, drops ignored colours and lets Quantiser
 * merge the rest. The swatches are then filtered again and sorted by population, an order that the
 * dominant colour and the scoring rely on. A null image gives an empty Palette, while a file that
 * cannot be decoded throws.
 */
#include "util/palette.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>
#include <stdexcept>
#include <vector>

namespace palette {
namespace {

// Colours are counted in a 5-bit-per-channel histogram (32768 cells).
constexpr int kBits = 5;
constexpr int kCells = 1 << (3 * kBits);

// Drops the low three bits of each channel and packs the rest with red on top: (255, 128, 0)
// becomes 31, 16, 0, so cell 31 * 1024 + 16 * 32 = 32256.
inline int cellOf(QRgb rgb) { return ((qRed(rgb) >> 3) << 10) | ((qGreen(rgb) >> 3) << 5) | (qBlue(rgb) >> 3); }
inline int redOf(int cell) { return (cell >> 10) & 31; }
inline int greenOf(int cell) { return (cell >> 5) & 31; }
inline int blueOf(int cell) { return cell & 31; }

struct Hsl {
    double h, s, l;
};

// Takes channels of 0 to 255; hue comes back in degrees, saturation and lightness from 0 to 1.
// Greys have d = 0 and keep hue and saturation 0, which also avoids a division by zero at black
// and white.
Hsl hslOf(int r, int g, int b)
{
    const double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
    const double mx = std::max({rf, gf, bf}), mn = std::min({rf, gf, bf});
    const double l = (mx + mn) / 2.0, d = mx - mn;
    double h = 0, s = 0;
    if (d > 0) {
        s = d / (1.0 - std::abs(2.0 * l - 1.0));
        if (mx == rf) h = std::fmod((gf - bf) / d, 6.0);
        else if (mx == gf) h = (bf - rf) / d + 2.0;
        else h = (rf - gf) / d + 4.0;
        h *= 60.0;
        // When red is the maximum and blue exceeds green the hue is negative: (255, 0, 128) gives
        // about -30, which becomes about 330.
        if (h < 0) h += 360.0;
    }
    return {h, s, l};
}

// Colours no palette should offer: near black, near white, and the narrow band of skin tones.
bool isIgnored(int r, int g, int b)
{
    const Hsl c = hslOf(r, g, b);
    // The hue band applies only up to saturation 0.82, so a vivid orange such as (255, 128, 0),
    // hue 30 and saturation 1, is kept.
    return c.l <= 0.05 || c.l >= 0.95 || (c.h >= 10 && c.h <= 37 && c.s <= 0.82);
}

// A box of histogram cells, kept as a range over the list of distinct colours.
struct Box {
    int lower, upper; // inclusive indexes into `colors`
    int population = 0;
    // The ranges start inverted so that the first colour fit() visits sets both ends.
    int minR = 31, maxR = 0, minG = 31, maxG = 0, minB = 31, maxB = 0;

    int volume() const { return (maxR - minR + 1) * (maxG - minG + 1) * (maxB - minB + 1); }
};

// Median cut over the distinct cells. Boxes are index ranges of one vector that do not overlap, so
// splitPoint can sort its own range in place without disturbing the others.
class Quantiser {
public:
    Quantiser(std::vector<int> colors, const std::vector<int>& hist) : m_colors(std::move(colors)), m_hist(hist) { }

    QList<Swatch> run(int maxColors)
    {
        QList<Swatch> out;
        if (m_colors.empty()) return out;
        if (int(m_colors.size()) <= maxColors) {
            for (int c : m_colors) out.append({expand(c), m_hist[c]});
            return out;
        }
        auto cmp = [](const Box& a, const Box& b) { return a.volume() < b.volume(); };
        std::priority_queue<Box, std::vector<Box>, decltype(cmp)> queue(cmp);
        queue.push(fit(0, int(m_colors.size()) - 1));
        std::vector<Box> done;
        // Each split replaces one box with two, so the total grows by one per split. Boxes in
        // `done` still count towards maxColors.
        while (int(queue.size()) + int(done.size()) < maxColors && !queue.empty()) {
            Box box = queue.top();
            queue.pop();
            if (box.upper <= box.lower) { // a single colour cannot be split
                done.push_back(box);
                continue;
            }
            const int split = splitPoint(box);
            queue.push(fit(box.lower, split));
            queue.push(fit(split + 1, box.upper));
        }
        while (!queue.empty()) {
            done.push_back(queue.top());
            queue.pop();
        }
        for (const Box& box : done) {
            const Swatch s = average(box);
            if (s.population > 0) out.append(s);
        }
        return out;
    }

private:
    static QColor expand(int cell)
    {
        // Copies the top bits into the low ones so that the full range is reached: 31 becomes 248
        // | 7 = 255, and 0 stays 0.
        auto up = [](int v) { return (v << 3) | (v >> 2); };
        return QColor(up(redOf(cell)), up(greenOf(cell)), up(blueOf(cell)));
    }

    Box fit(int lower, int upper) const
    {
        Box b{lower, upper};
        for (int i = lower; i <= upper; ++i) {
            const int c = m_colors[i];
            b.population += m_hist[c];
            b.minR = std::min(b.minR, redOf(c)), b.maxR = std::max(b.maxR, redOf(c));
            b.minG = std::min(b.minG, greenOf(c)), b.maxG = std::max(b.maxG, greenOf(c));
            b.minB = std::min(b.minB, blueOf(c)), b.maxB = std::max(b.maxB, blueOf(c));
        }
        return b;
    }

    // Sorts the box along its longest side and cuts it where half of its pixels lie below.
    int splitPoint(const Box& box)
    {
        const int dr = box.maxR - box.minR, dg = box.maxG - box.minG, db = box.maxB - box.minB;
        // The longest side takes the top bits and the other two only break ties. Between equal
        // sides, red goes before green and green before blue.
        auto key = [&](int c) {
            if (dr >= dg && dr >= db) return (redOf(c) << 10) | (greenOf(c) << 5) | blueOf(c);
            if (dg >= dr && dg >= db) return (greenOf(c) << 10) | (redOf(c) << 5) | blueOf(c);
            return (blueOf(c) << 10) | (greenOf(c) << 5) | redOf(c);
        };
        std::sort(m_colors.begin() + box.lower, m_colors.begin() + box.upper + 1,
                  [&](int a, int b) { return key(a) < key(b); });
        const int half = box.population / 2;
        int count = 0;
        // Stops short of `upper` so that the second part always keeps at least one colour.
        for (int i = box.lower; i < box.upper; ++i) {
            count += m_hist[m_colors[i]];
            if (count >= half) return i;
        }
        // Reached when the last colour holds most of the pixels: populations 1, 1, 8 give half =
        // 5, but the count only gets to 2, so the first colour is split off alone.
        return box.lower;
    }

    Swatch average(const Box& box) const
    {
        long long r = 0, g = 0, b = 0, n = 0;
        for (int i = box.lower; i <= box.upper; ++i) {
            const int c = m_colors[i], p = m_hist[c];
            r += (long long)redOf(c) * p, g += (long long)greenOf(c) * p, b += (long long)blueOf(c) * p;
            n += p;
        }
        if (n == 0) return {};
        // The mean is scaled from 0-31 to 0-255 only here, so it is rounded once: three pixels at
        // 31 and one at 0 average 23.25, which gives 191.
        auto up = [](double v) { return std::clamp(int(std::lround(v * 255.0 / 31.0)), 0, 255); };
        return {QColor(up(double(r) / n), up(double(g) / n), up(double(b) / n)), int(n)};
    }

    std::vector<int> m_colors;
    // Refers to the caller's histogram, which must outlive this object.
    const std::vector<int>& m_hist;
};

// Scores a swatch against the light-muted target: lightness ~0.74 (0.55-1), saturation ~0.3
// (0-0.4), weighted with its share of the most populous swatch.
std::optional<QColor> pickLightMuted(const QList<Swatch>& swatches, int maxPopulation)
{
    constexpr double kTargetL = 0.74, kMinL = 0.55, kMaxL = 1.0;
    constexpr double kTargetS = 0.3, kMinS = 0.0, kMaxS = 0.4;
    // The weights add up to 1. A swatch exactly on both targets with half the top population
    // scores 0.24 + 0.52 + 0.12 = 0.88.
    constexpr double kWeightS = 0.24, kWeightL = 0.52, kWeightP = 0.24;
    std::optional<QColor> best;
    double bestScore = -1;
    for (const Swatch& s : swatches) {
        const Hsl c = hslOf(s.color.red(), s.color.green(), s.color.blue());
        // The limits are hard: if no swatch lies within them, the result stays empty.
        if (c.s < kMinS || c.s > kMaxS || c.l < kMinL || c.l > kMaxL) continue;
        const double score = kWeightS * (1.0 - std::abs(c.s - kTargetS)) + kWeightL * (1.0 - std::abs(c.l - kTargetL)) +
            kWeightP * (maxPopulation > 0 ? double(s.population) / maxPopulation : 0.0);
        // The strict comparison keeps the earlier swatch on a tie.
        if (score > bestScore) bestScore = score, best = s.color;
    }
    return best;
}

} // namespace

Palette fromImage(const QImage& source, const Settings& settings)
{
    Palette result;
    if (source.isNull()) return result;
    QImage image = source;
    const int longSide = std::max(image.width(), image.height());
    if (longSide > settings.longSide) {
        // The fast transformation picks existing pixels instead of blending neighbours, so it adds
        // no mixed colours to the histogram.
        image = image.width() >= image.height() ? image.scaledToWidth(settings.longSide, Qt::FastTransformation)
                                                : image.scaledToHeight(settings.longSide, Qt::FastTransformation);
    }
    // The loop below reads scan lines as QRgb, which needs this 32-bit layout with alpha not
    // multiplied into the colours.
    image = image.convertToFormat(QImage::Format_ARGB32);

    std::vector<int> hist(kCells);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Pixels less than about half opaque are not counted, so a fully transparent image ends
        // with no swatches.
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) >= 128) ++hist[cellOf(line[x])];
    }
    std::vector<int> colors;
    for (int c = 0; c < kCells; ++c) {
        if (hist[c] == 0) continue;
        auto up = [](int v) { return (v << 3) | (v >> 2); };
        if (isIgnored(up(redOf(c)), up(greenOf(c)), up(blueOf(c)))) continue;
        colors.push_back(c);
    }
    QList<Swatch> swatches = Quantiser(std::move(colors), hist).run(settings.maxColors);
    // Averaging may land a box on an ignored colour; such swatches are dropped too.
    swatches.removeIf([](const Swatch& s) { return isIgnored(s.color.red(), s.color.green(), s.color.blue()); });
    // A stable sort keeps the quantiser's order among equal populations.
    std::stable_sort(swatches.begin(), swatches.end(),
                     [](const Swatch& a, const Swatch& b) { return a.population > b.population; });
    result.swatches = swatches;
    if (!swatches.isEmpty()) {
        result.dominant = swatches.first().color;
        result.lightMuted = pickLightMuted(swatches, swatches.first().population);
    }
    return result;
}

namespace {

// A PNG chunk that announces more bytes than the file holds makes the decoder reserve all of
// them before it meets the end of the file (about 550 MB for a 348-byte file). Such a file is
// broken anyway: it is refused before decoding.
bool pngChunksFit(QFile& file)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // Other formats pass unchecked, as do files that fail to seek or read; the decoder judges
    // those.
    if (file.read(8) != signature) return true;
    const qint64 size = file.size();
    qint64 at = 8;
    while (at + 8 <= size) {
        if (!file.seek(at)) return true;
        const QByteArray header = file.read(8);
        if (header.size() < 8) return true;
        // Widened to 64 bits so that adding 12 (length, type and checksum fields, 4 bytes each)
        // cannot overflow.
        const qint64 length = qFromBigEndian<quint32>(header.constData());
        // In a 348-byte file the first chunk, at offset 8, has 340 bytes left: a length of 328
        // fits, 329 is refused.
        if (length + 12 > size - at) return false;
        if (header.mid(4) == "IEND") return true;
        at += 12 + length;
    }
    return true;
}

} // namespace

Palette fromFile(const QString& path, const Settings& settings)
{
    {
        // The inner scope closes the file before the reader opens it. A file that cannot be opened
        // falls through, and the reader supplies the error.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && !pngChunksFit(file))
            throw std::runtime_error("Cannot decode the image " + path.toStdString() +
                                     ": a chunk runs past the end of the file");
    }
    QImageReader reader(path);
    const QSize size = reader.size();
    // Only shrinks: 2000 x 1000 is decoded as 112 x 56 by default. If the reader cannot tell the
    // size beforehand, the image is decoded whole and fromImage scales it.
    if (size.isValid() && std::max(size.width(), size.height()) > settings.longSide)
        reader.setScaledSize(size.scaled(settings.longSide, settings.longSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("Cannot decode the image " + path.toStdString() + ": " +
                                 reader.errorString().toStdString());
    return fromImage(image, settings);
}

double relativeLuminance(const QColor& color)
{
    // Undoes the sRGB curve before weighting, so a channel of 0.5 counts as about 0.214. The
    // weights below add up to 1, which puts white at 1.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

} // namespace palette
