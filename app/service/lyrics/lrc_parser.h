#pragma once

#include "service/lyrics/lyrics.h"

#include <QString>

// Reads lyrics in the LRC form, and any other text as plain lyrics.
//
// A line may start with one or more time tags, "[mm:ss]", "[mm:ss.x]", "[mm:ss.xx]" or
// "[mm:ss.xxx]"; it is sung at each of them. "[offset:+/-ms]" moves every time (a positive
// offset shows the lines sooner). Other tags of the form "[key:value]" alone on a line
// (artist, title, album, ...) are no lyrics and are dropped. A time tag without text is a
// pause and kept; lines are sorted by time, keeping their order where times are equal. A tag
// that is not well formed stays part of the text; a line without any time tag in synced
// lyrics follows the line before it.
//
// Text with no time tag at all is plain lyrics: every line as it is, blank ones too, with
// the blank lines at the start and end dropped.
class LrcParser {
public:
    static Lyrics parse(const QString& text);
};
