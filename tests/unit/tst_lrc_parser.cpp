// Test tables read better with plain string literals.
#undef QT_NO_CAST_FROM_ASCII

#include "service/lyrics/lrc_parser.h"

#include "lyrics_values.h"

#include <QTest>

namespace {
Lyrics synced(QList<LyricLine> lines) { return Lyrics{true, std::move(lines), {}}; }
// Untimed lyrics give each line the time 0 and leave the synced flag at its default.
Lyrics plain(const QStringList& texts)
{
    Lyrics l;
    for (const QString& t : texts) l.lines.append({0, t});
    return l;
}
} // namespace

// Compares whole Lyrics values from LrcParser::parse with the tables, then checks which line
// lineAt picks for a playback position.
class TestLrcParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Lyrics>("expected");

        // The fraction is read by its digits, so .5 is 500 ms and .25 is 250 ms; 01:04.125 gives
        // 60000 + 4125 = 64125.
        QTest::newRow("mm:ss, mm:ss.x, mm:ss.xx and mm:ss.xxx")
            << "[00:01]one\n[00:02.5]two\n[00:03.25]three\n[01:04.125]four"
            << synced({{1000, "one"}, {2500, "two"}, {3250, "three"}, {64125, "four"}});
        QTest::newRow("several time tags on one line")
            << "[00:10.00][00:30.00]chorus\n[00:20.00]verse"
            << synced({{10000, "chorus"}, {20000, "verse"}, {30000, "chorus"}});
        // Needs a stable sort, or b1 and b2 could change places.
        QTest::newRow("lines out of order are sorted, equal times keep their order")
            << "[00:30.00]c\n[00:10.00]a\n[00:20.00]b1\n[00:20.00]b2"
            << synced({{10000, "a"}, {20000, "b1"}, {20000, "b2"}, {30000, "c"}});
        QTest::newRow("metadata tags are dropped")
            << "[ar:Artist]\n[ti:Title]\n[al:Album]\n[by:someone]\n[length: 03:20]\n[00:01.00]sung"
            << synced({{1000, "sung"}});
        // The offset is subtracted: 1000 - 500 = 500, while 200 - 500 would be negative and stops
        // at 0.
        QTest::newRow("a positive offset shows the lines sooner")
            << "[offset:+500]\n[00:01.00]a\n[00:00.20]b" << synced({{0, "b"}, {500, "a"}});
        // The tag comes after the line and still applies to it, so offsets take effect once the
        // whole text is read.
        QTest::newRow("a negative offset shows them later") << "[00:01.00]a\n[offset:-250]" << synced({{1250, "a"}});
        QTest::newRow("a time tag without text is a pause")
            << "[00:01.00]a\n[00:02.00]\n[00:03.00]  b  " << synced({{1000, "a"}, {2000, ""}, {3000, "b"}});
        QTest::newRow("blank rows between lines are not pauses") << "[00:01.00]a\r\n\r\n[00:02.00]b\r\n"
                                                                 << synced({{1000, "a"}, {2000, "b"}});
        // Tags are read from the start of the line until one is invalid, such as 75 seconds; the
        // rest is text, and so is a valid tag after words.
        QTest::newRow("malformed tags stay text")
            << "[00:01.00][0a:12.00]x\n[00:02.00][00:75.00]y\n[00:03.00]a [00:04.00] b"
            << synced({{1000, "[0a:12.00]x"}, {2000, "[00:75.00]y"}, {3000, "a [00:04.00] b"}});
        // It takes the time of the line before it in the text, 1000, not of its neighbour after
        // sorting.
        QTest::newRow("an untimed line follows the line before it")
            << "[00:05.00]a\n[00:01.00]first\n[0x:00]odd"
            << synced({{1000, "first"}, {1000, "[0x:00]odd"}, {5000, "a"}});
        // With no line before it, an untimed line gets 0.
        QTest::newRow("a malformed offset is text")
            << "[offset:soon]\n[00:01.00]a" << synced({{0, "[offset:soon]"}, {1000, "a"}});
        // Blank lines at either end go, those between stay.
        QTest::newRow("plain text keeps its lines and blank lines") << "\n[Chorus]\nLa la\n\nLa\n\n"
                                                                    << plain({"[Chorus]", "La la", "", "La"});
        QTest::newRow("nothing") << "" << Lyrics{};
        // Without any timed line the tags are kept as plain text.
        QTest::newRow("only metadata") << "[ar:Artist]\n[ti:Title]" << plain({"[ar:Artist]", "[ti:Title]"});
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(Lyrics, expected);
        QCOMPARE(LrcParser::parse(text), expected);
    }

    void lineAt_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("line");
        QTest::newRow("before the first") << qint64(999) << -1;
        QTest::newRow("at the first") << qint64(1000) << 0;
        QTest::newRow("in a pause") << qint64(2500) << 1;
        QTest::newRow("equal times: the last of them") << qint64(3000) << 3;
        QTest::newRow("after the end") << qint64(999999) << 3;
    }
    void lineAt()
    {
        QFETCH(qint64, position);
        QFETCH(int, line);
        // The lines are a, a pause, b and c, numbered 0 to 3. Position 2500 falls in the pause, 1,
        // and 3000 gives 3, the later of the equal pair.
        const Lyrics lyrics = LrcParser::parse("[00:01]a\n[00:02]\n[00:03]b\n[00:03]c");
        QCOMPARE(lyrics.lineAt(position), line);
        // Unsynced lyrics have no current line.
        QCOMPARE(LrcParser::parse("plain").lineAt(position), -1);
    }
};

QTEST_GUILESS_MAIN(TestLrcParser)
#include "tst_lrc_parser.moc"
