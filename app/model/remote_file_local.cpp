// The name a song file has once downloaded.
#include "model/remote_file.h"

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
