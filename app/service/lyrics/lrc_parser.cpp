/*
 * Turns lyrics text into a Lyrics value in one pass over its rows, and finds the line for a
 * position. A row gives up its leading time tags and the rest becomes one entry per tag; a row
 * without a tag is metadata, an offset, or text tied to the last tagged row. Times are shifted and
 * sorted only after the last row, since an offset tag may stand anywhere. The binary search in
 * lineAt relies on that sorted order.
 */
#include "service/lyrics/lrc_parser.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

int Lyrics::lineAt(qint64 positionMs) const
{
    if (!synced) return -1;
    // The search gives the first line starting after the position, so the one before it is
    // current. With starts 1000, 2000, 2000, position 2000 gives 2, the later of the equal two,
    // and 999 gives -1.
    const auto after = std::upper_bound(lines.cbegin(), lines.cend(), positionMs,
                                        [](qint64 at, const LyricLine& line) { return at < line.startMs; });
    return int(after - lines.cbegin()) - 1;
}

namespace {

// "[mm:ss]", "[mm:ss.x]", "[mm:ss.xx]", "[mm:ss.xxx]" at the start of `rest`.
const QRegularExpression& timeTag()
{
    // No ^ here: parse matches at an offset past earlier tags, where ^ would fail.
    static const QRegularExpression re(QStringLiteral(R"(\[(\d{1,3}):([0-5]\d)(?:\.(\d{1,3}))?\])"));
    return re;
}

// "[key:value]" filling a whole line.
const QRegularExpression& metadataTag()
{
    static const QRegularExpression re(QStringLiteral(R"(^\[([A-Za-z#]+):(.*)\]$)"));
    return re;
}

// A startMs of -1 marks text met before the first time tag, until parse sets it to 0.
struct TimedLine {
    qint64 startMs;
    int order;
    QString text;
};

// A value that is no number gives none, and parse then keeps the row as text.
std::optional<qint64> offsetOf(const QString& value)
{
    bool ok = false;
    const qint64 offset = value.trimmed().toLongLong(&ok); // takes a leading '+' or '-'
    return ok ? std::optional<qint64>(offset) : std::nullopt;
}

} // namespace

Lyrics LrcParser::parse(const QString& text)
{
    QStringList rows = text.split(QLatin1Char('\n'));
    for (QString& row : rows) {
        if (row.endsWith(QLatin1Char('\r'))) row.chop(1);
    }
    // A byte order mark left in place would keep the first row's tag from matching at offset 0.
    if (!rows.isEmpty() && rows.first().startsWith(QChar(0xFEFF))) rows.first().remove(0, 1);

    QList<TimedLine> timed;
    // The last valid offset wins; 500 moves a start of 62500 to 62000.
    qint64 offset = 0;
    std::optional<qint64> lastStart;
    for (const QString& row : rows) {
        qsizetype at = 0;
        QList<qint64> starts;
        for (;;) {
            const QRegularExpressionMatch m = timeTag().match(row, at, QRegularExpression::NormalMatch,
                                                              QRegularExpression::AnchorAtOffsetMatchOption);
            if (!m.hasMatch()) break;
            const QString fraction = m.captured(3);
            // "[01:02.5]" gives 62 * 1000 + 5 * 100 = 62500; ".05" would add 50 and ".005" 5.
            qint64 ms = (m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 1000;
            if (!fraction.isEmpty())
                ms += fraction.toLongLong() * (fraction.size() == 1 ? 100 : fraction.size() == 2 ? 10 : 1);
            starts.append(ms);
            at = m.capturedEnd(0);
        }
        const QString lineText = row.mid(at).trimmed();
        if (starts.isEmpty()) {
            const QRegularExpressionMatch meta = metadataTag().match(row.trimmed());
            if (meta.hasMatch()) {
                if (meta.captured(1).compare(QLatin1String("offset"), Qt::CaseInsensitive) == 0) {
                    if (const auto value = offsetOf(meta.captured(2))) {
                        offset = *value;
                        continue;
                    }
                } else {
                    continue;
                }
            }
            if (lineText.isEmpty() || !lastStart) {
                // Blank rows between synced lines, and text before the first time, are no line.
                if (!lineText.isEmpty()) timed.append({-1, int(timed.size()), lineText});
                continue;
            }
            timed.append({*lastStart, int(timed.size()), lineText});
            continue;
        }
        for (qint64 start : starts) timed.append({start, int(timed.size()), lineText});
        lastStart = starts.first();
    }

    Lyrics lyrics;
    if (!lastStart) {
        // No time at all: plain text.
        int first = 0, last = int(rows.size()) - 1;
        while (first <= last && rows[first].trimmed().isEmpty()) ++first;
        while (last >= first && rows[last].trimmed().isEmpty()) --last;
        for (int i = first; i <= last; ++i) lyrics.lines.append({0, rows[i].trimmed()});
        return lyrics;
    }

    lyrics.synced = true;
    // Text before the first time tag is sung from the start.
    for (TimedLine& line : timed)
        if (line.startMs < 0) line.startMs = 0;
        else line.startMs = std::max<qint64>(0, line.startMs - offset);
    // Stable, so untagged rows stay behind the row they follow and lines clamped to 0 keep their
    // order.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedLine& a, const TimedLine& b) { return a.startMs < b.startMs; });
    lyrics.lines.reserve(timed.size());
    for (TimedLine& line : timed) lyrics.lines.append({line.startMs, std::move(line.text)});
    return lyrics;
}
