// The palette extractor on images drawn by the test.
#include "util/palette.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Two colours: `major` fills the top 70 %, `minor` the rest.
QImage twoColours(QColor major, QColor minor, int size = 600)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size, size * 7 / 10, major);
    p.fillRect(0, size * 7 / 10, size, size - size * 7 / 10, minor);
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance;
}
} // namespace

class TestPalette : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The most populous swatch is the dominant colour; the light, muted one is light-muted.
    void dominantAndLightMuted()
    {
        const QColor darkBlue(0x20, 0x30, 0x80), lightGreyBlue(0xA8, 0xB8, 0xC8);
        const palette::Palette p = palette::fromImage(twoColours(darkBlue, lightGreyBlue));
        QVERIFY(p.dominant);
        QVERIFY2(near(*p.dominant, darkBlue), qPrintable(p.dominant->name()));
        QVERIFY(p.lightMuted);
        QVERIFY2(near(*p.lightMuted, lightGreyBlue), qPrintable(p.lightMuted->name()));
        QCOMPARE(p.swatches.size(), 2);
        QVERIFY(p.swatches[0].population > p.swatches[1].population);
    }

    // Saturated colours only: no swatch lies in the muted range.
    void noLightMuted()
    {
        const palette::Palette p = palette::fromImage(twoColours(QColor(0xE0, 0x10, 0x10), QColor(0x10, 0xE0, 0x10)));
        QVERIFY(p.dominant);
        QCOMPARE(p.lightMuted, std::nullopt);
    }

    // Black and white are never offered: an image of nothing else has no palette.
    void blackAndWhiteOnly()
    {
        const palette::Palette p = palette::fromImage(twoColours(Qt::black, Qt::white));
        QVERIFY(p.swatches.isEmpty());
        QCOMPARE(p.dominant, std::nullopt);
        QCOMPARE(p.lightMuted, std::nullopt);
    }

    // Many colours are reduced to at most 16 swatches, most populous first.
    void gradientIsQuantised()
    {
        QImage image(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 255 / 300, y * 255 / 200, 128));
        const palette::Palette p = palette::fromImage(image);
        QVERIFY(p.swatches.size() > 4 && p.swatches.size() <= 16);
        for (qsizetype i = 1; i < p.swatches.size(); ++i)
            QVERIFY(p.swatches[i - 1].population >= p.swatches[i].population);
    }

    void fromFile()
    {
        QTemporaryDir dir;
        const QString jpeg = dir.filePath("cover.jpg");
        QVERIFY(twoColours(QColor(0x20, 0x30, 0x80), QColor(0xA8, 0xB8, 0xC8)).save(jpeg, "JPG", 90));
        const palette::Palette p = palette::fromFile(jpeg);
        QVERIFY(p.dominant && near(*p.dominant, QColor(0x20, 0x30, 0x80), 12));

        const QString broken = dir.filePath("broken.jpg");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an image at all");
        f.close();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, palette::fromFile(broken));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, palette::fromFile(dir.filePath("missing.jpg")));
    }

    // A PNG chunk announcing more bytes than the file holds is refused before the decoder
    // reserves them; a whole PNG reads as usual.
    void pngChunkPastTheEnd()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath("cover.png");
        QVERIFY(twoColours(QColor(0x20, 0x30, 0x80), QColor(0xA8, 0xB8, 0xC8)).save(png, "PNG"));
        QVERIFY(palette::fromFile(png).dominant);

        QFile whole(png);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QByteArray bytes = whole.readAll();
        bytes.insert(33, QByteArray("\x21\x00\x00\x25tEXtdate", 12)); // after the header chunk
        const QString broken = dir.filePath("broken.png");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, palette::fromFile(broken));
    }

    void luminance()
    {
        QCOMPARE(palette::relativeLuminance(Qt::white), 1.0);
        QCOMPARE(palette::relativeLuminance(Qt::black), 0.0);
        QVERIFY(palette::relativeLuminance(QColor(0xF0, 0xE0, 0x20)) > 0.5);
        QVERIFY(palette::relativeLuminance(QColor(0x80, 0x80, 0x80)) < 0.5);
    }
};

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
