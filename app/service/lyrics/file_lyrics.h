#pragma once

#include "service/lyrics/lyrics.h"

#include <QString>

// The lyrics a song file carries in its own tags (read with TagLib): synced ones first (an ID3
// "SYLT" frame in milliseconds, or LRC text in ID3 "USLT" or the Vorbis comments "LYRICS" and
// "UNSYNCEDLYRICS"), else the first plain text among them. None when the file has none or
// cannot be read.
Lyrics readFileLyrics(const QString& path);
