// Where a song file lives once downloaded, and what its tags say about it.
#include "model/remote_file.h"

#include "app_context.h"
#include "util/app_error.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

namespace {
// A part of a local file name must stay inside the download folder: not empty, no path
// separator (either kind, and the drive separator), no "..", no NUL or other control character.
bool isSafeNamePart(const QString& part)
{
    if (part.isEmpty() || part.contains(QLatin1String(".."))) return false;
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == u'/' || u == u'\\' || u == u':') return false;
    }
    return true;
}
} // namespace

bool RemoteFile::hasSafeLocalName() const { return isSafeNamePart(id) && isSafeNamePart(format); }

QString RemoteFile::fileName() const { return id + QLatin1Char('.') + format; }

QString RemoteFile::getDownloadDirectory() { return appSupportPath() + QStringLiteral("/downloaded"); }

QString RemoteFile::localPath() const
{
    if (!hasSafeLocalName()) return QString();
    return getDownloadDirectory() + QLatin1Char('/') + fileName();
}

std::optional<std::chrono::milliseconds> RemoteFile::getDuration() const
{
    const QString path = localPath();
    if (path.isEmpty()) throw AppError(QStringLiteral("The file name \"%1\" is not usable").arg(fileName()));
    if (!QFileInfo(path).isFile()) throw AppError(QStringLiteral("No such file: %1").arg(path));
#ifdef Q_OS_WIN
    const TagLib::FileRef ref(reinterpret_cast<const wchar_t*>(path.utf16()), true, TagLib::AudioProperties::Accurate);
#else
    const TagLib::FileRef ref(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Accurate);
#endif
    if (ref.isNull()) throw AppError(QStringLiteral("Cannot read the tags of %1").arg(path));
    const TagLib::AudioProperties* properties = ref.audioProperties();
    if (!properties || properties->lengthInMilliseconds() <= 0) return std::nullopt;
    return std::chrono::milliseconds(properties->lengthInMilliseconds());
}
