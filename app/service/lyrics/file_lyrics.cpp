/*
 * Reads the lyrics stored in an audio file's own tags. It gathers candidates first, from timed
 * ID3v2 frames in MPEG files and then from the text properties of whatever format TagLib
 * recognises, and chooses among them at the end. A file that cannot be read or has no lyrics gives
 * empty lyrics.
 */
#include "service/lyrics/file_lyrics.h"

#include "service/lyrics/lrc_parser.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tpropertymap.h>

#include <algorithm>

namespace {

QString qText(const TagLib::String& s) { return QString::fromStdString(s.to8Bit(true)); }

// Every SYLT frame timed in milliseconds, as lyrics (the first one that has lines).
Lyrics syncedFrameLyrics(TagLib::ID3v2::Tag* tag)
{
    if (!tag) return {};
    for (TagLib::ID3v2::Frame* frame : tag->frameList("SYLT")) {
        const auto* sylt = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame*>(frame);
        // Times in another unit, such as MPEG frames, cannot serve as startMs.
        if (!sylt || sylt->timestampFormat() != TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds) continue;
        Lyrics lyrics;
        lyrics.synced = true;
        lyrics.language = QString::fromLatin1(sylt->language().data(), int(sylt->language().size())).trimmed();
        for (const auto& entry : sylt->synchedText())
            lyrics.lines.append({qint64(entry.time), qText(entry.text).trimmed()});
        // Stable, so entries with the same time keep their order in the frame.
        std::stable_sort(lyrics.lines.begin(), lyrics.lines.end(),
                         [](const LyricLine& a, const LyricLine& b) { return a.startMs < b.startMs; });
        if (!lyrics.isEmpty()) return lyrics;
    }
    return {};
}

} // namespace

Lyrics readFileLyrics(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
#ifdef Q_OS_WIN
    // Windows takes the path as wide characters, other systems as encoded bytes. The false skips
    // reading length and bitrate, which are not needed here.
    const TagLib::FileRef ref(reinterpret_cast<const wchar_t*>(path.utf16()), false);
#else
    const TagLib::FileRef ref(QFile::encodeName(path).constData(), false);
#endif
    if (ref.isNull()) return {};

    QList<Lyrics> found;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(ref.file()); mpeg && mpeg->hasID3v2Tag())
        found.append(syncedFrameLyrics(mpeg->ID3v2Tag()));
    // ID3 "USLT" reads as "LYRICS" too.
    const TagLib::PropertyMap properties = ref.file()->properties();
    for (const char* key : {"LYRICS", "UNSYNCEDLYRICS"}) {
        const auto it = properties.find(key);
        if (it == properties.end()) continue;
        for (const TagLib::String& text : it->second) found.append(LrcParser::parse(qText(text)));
    }
    // Timed lyrics win over plain ones wherever they were found: with an empty SYLT, plain LYRICS
    // and timed UNSYNCEDLYRICS, the last is returned. Among equals the first found wins.
    const auto synced =
        std::find_if(found.cbegin(), found.cend(), [](const Lyrics& l) { return l.synced && !l.isEmpty(); });
    if (synced != found.cend()) return *synced;
    const auto plain = std::find_if(found.cbegin(), found.cend(), [](const Lyrics& l) { return !l.isEmpty(); });
    return plain != found.cend() ? *plain : Lyrics{};
}
