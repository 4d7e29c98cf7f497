#include "theme/fonts.h"

#include "util/logging.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

void loadApplicationFonts()
{
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    QDirIterator fonts(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf")}, QDir::Files);
    while (fonts.hasNext()) {
        const QString file = fonts.next();
        if (QFontDatabase::addApplicationFont(file) < 0) qCWarning(lcApp) << "could not load the font" << file;
    }
    QFont font(QStringLiteral("Roboto"));
    QGuiApplication::setFont(font);
}
