// Colour extraction from one 600x600 JPEG cover, decoding included, as the artwork service
// runs it for every new cover.
#include "bench_main.h"
#include "util/palette.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {
// A cover-like picture: two gradients, a disc and some grain, so the JPEG holds real detail.
QImage coverLikeImage()
{
    QImage image(600, 600, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < 600; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 600; ++x) {
            const int dx = x - 300, dy = y - 260;
            const bool disc = dx * dx + dy * dy < 150 * 150;
            const int grain = int(random.bounded(24)) - 12;
            auto c = [grain](int v) { return std::clamp(v + grain, 0, 255); };
            line[x] = disc ? qRgb(c(200 - y / 6), c(170 - x / 8), c(120))
                           : qRgb(c(30 + x / 5), c(40 + y / 8), c(90 + (x + y) / 10));
        }
    }
    return image;
}

QString writeCover(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("cover.jpg");
    coverLikeImage().save(path, "JPG", 90);
    return path;
}
} // namespace

static void BM_PaletteFromJpeg600(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writeCover(dir);
    for (auto _ : state) {
        const palette::Palette p = palette::fromFile(path);
        benchmark::DoNotOptimize(p.dominant);
    }
}
BENCHMARK(BM_PaletteFromJpeg600)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The quantiser alone, on an image already decoded at full size.
static void BM_PaletteFromDecodedImage600(benchmark::State& state)
{
    const QImage image = coverLikeImage();
    for (auto _ : state) {
        const palette::Palette p = palette::fromImage(image);
        benchmark::DoNotOptimize(p.dominant);
    }
}
BENCHMARK(BM_PaletteFromDecodedImage600)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // image plugins
    return bench::runBenchmarks(argc, argv);
}
