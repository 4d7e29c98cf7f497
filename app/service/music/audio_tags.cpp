/*
 * Opens a song file with TagLib and gives its length, keeping a file that cannot be read (an
 * exception) apart from one whose length is unknown (no value).
 */
#include "service/music/audio_tags.h"

#include "util/app_error.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

std::optional<std::chrono::milliseconds> readDuration(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) throw AppError(QStringLiteral("No such file: %1").arg(path));
#ifdef Q_OS_WIN
    // TagLib takes wide paths on Windows, so names outside the code page still open.
    const TagLib::FileRef ref(reinterpret_cast<const wchar_t*>(path.utf16()), true, TagLib::AudioProperties::Accurate);
#else
    const TagLib::FileRef ref(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Accurate);
#endif
    if (ref.isNull()) throw AppError(QStringLiteral("Cannot read the tags of %1").arg(path));
    const TagLib::AudioProperties* properties = ref.audioProperties();
    // A length of 0 counts as not stated.
    if (!properties || properties->lengthInMilliseconds() <= 0) return std::nullopt;
    return std::chrono::milliseconds(properties->lengthInMilliseconds());
}
