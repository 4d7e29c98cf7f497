#include "theme/fonts.h"

#include "util/logging.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

void loadApplicationFonts()
{
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    QDirIterator fonts(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf")}, QDir::Files);
    while (fonts.hasNext()) {
        const QString file = fonts.next();
        // The fonts are stored uncompressed in the program: they are used where they lie, rather
        // than copied whole into memory as addApplicationFont(file) would.
        const QResource resource(file);
        const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size())
            : resource.uncompressedData();
        if (QFontDatabase::addApplicationFontFromData(data) < 0) qCWarning(lcApp) << "could not load the font" << file;
    }
    QFont font(QStringLiteral("Roboto"));
    QGuiApplication::setFont(font);
}
