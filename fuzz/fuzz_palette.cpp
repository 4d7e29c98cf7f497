// The palette extractor on any bytes given as a cover image file: whatever the image decoders
// make of them, the palette is a handful of valid colours or the documented failure.
#include "fuzz_support.h"

#include "util/palette.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <stdexcept>

namespace {
QTemporaryDir* folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication(true);
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Covers are saved without a suffix, so the decoder is chosen by the content.
    const QString path = folder->filePath(QStringLiteral("cover"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        const palette::Palette result = palette::fromFile(path);
        FUZZ_CHECK(result.swatches.size() <= palette::Settings{}.maxColors, "%lld swatches",
                   static_cast<long long>(result.swatches.size()));
        int last = INT32_MAX;
        for (const palette::Swatch& swatch : result.swatches) {
            FUZZ_CHECK(swatch.color.isValid() && swatch.population > 0 && swatch.population <= last,
                       "swatch population %d after %d", swatch.population, last);
            last = swatch.population;
            const double luminance = palette::relativeLuminance(swatch.color);
            FUZZ_CHECK(luminance >= 0.0 && luminance <= 1.0, "luminance %f", luminance);
        }
        FUZZ_CHECK(result.dominant.has_value() == !result.swatches.isEmpty(), "dominant colour without swatches");
    } catch (const std::runtime_error&) { // not an image
    }
    return 0;
}
