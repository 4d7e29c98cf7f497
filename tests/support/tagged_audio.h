#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/xiphcomment.h>

// Song files for tests, made from the tones in tests/fixtures and tagged here with TagLib.

// A copy of the fixture `name` at `path`; false when it could not be made.
inline bool copyFixture(const QString& name, const QString& path)
{
    QFile::remove(path);
    return QFile::copy(QStringLiteral(CORVANE_FIXTURES_DIR "/") + name, path) &&
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

inline TagLib::String tagText(const QString& text) { return TagLib::String(text.toStdString(), TagLib::String::UTF8); }

// Sets Vorbis comments (FLAC) of `path`, each field replacing the one of its name.
inline bool setVorbisComments(const QString& path, const QList<QPair<QString, QString>>& fields)
{
    TagLib::FLAC::File file(QFile::encodeName(path).constData());
    if (!file.isValid()) return false;
    TagLib::Ogg::XiphComment* comment = file.xiphComment(true);
    for (const auto& [key, value] : fields) comment->addField(tagText(key), tagText(value), true);
    return file.save();
}

// Adds an ID3 "SYLT" frame timed in milliseconds (lines: start, text) and, when `unsynced` is
// not empty, a "USLT" frame, to the MP3 at `path`.
inline bool addId3Lyrics(const QString& path, const QList<QPair<unsigned, QString>>& lines,
                         const QString& unsynced = {})
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.isValid()) return false;
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    if (!lines.isEmpty()) {
        auto* frame = new TagLib::ID3v2::SynchronizedLyricsFrame(TagLib::String::UTF8);
        frame->setTimestampFormat(TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds);
        frame->setType(TagLib::ID3v2::SynchronizedLyricsFrame::Lyrics);
        frame->setLanguage("eng");
        TagLib::ID3v2::SynchronizedLyricsFrame::SynchedTextList list;
        for (const auto& [start, text] : lines) list.append({start, tagText(text)});
        frame->setSynchedText(list);
        tag->addFrame(frame);
    }
    if (!unsynced.isEmpty()) {
        auto* frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
        frame->setLanguage("eng");
        frame->setText(tagText(unsynced));
        tag->addFrame(frame);
    }
    return file.save(TagLib::MPEG::File::ID3v2);
}
