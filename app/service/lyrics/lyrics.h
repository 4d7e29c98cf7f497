#pragma once

#include <QList>
#include <QString>

// One line of a song's lyrics: where it starts (ms from the song's start; 0 in plain lyrics)
// and its text. An empty text in synced lyrics is a pause.
struct LyricLine {
    qint64 startMs = 0;
    QString text;

    bool operator==(const LyricLine&) const = default;
};

// A song's lyrics as one value: synced lines in the order they are sung, or plain text line by
// line. Empty lyrics are none.
struct Lyrics {
    bool synced = false;
    QList<LyricLine> lines;
    QString language; // as the source names it ("eng", "en"), may be empty

    bool isEmpty() const { return lines.isEmpty(); }
    // The line sung at `positionMs`: the last one started by then; -1 before the first, and
    // always for plain lyrics.
    int lineAt(qint64 positionMs) const;

    bool operator==(const Lyrics&) const = default;
};
