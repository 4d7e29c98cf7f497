// The player's queue as a value: what comes next and before, what follows the current entry,
// and when the entry handed to the engine to follow must be taken back, through shuffle and
// repeat changes, removals, a one-song and an empty queue.
#undef QT_NO_CAST_FROM_ASCII

#include "service/music/play_queue.h"

#include <QTest>

#include <algorithm>

namespace {
// A known "random" order: the entries after the head, reversed.
void reversed(QList<PlayQueue::Id>& ids) { std::reverse(ids.begin(), ids.end()); }

QString name(const PlayQueue& q, PlayQueue::Id id)
{
    const SongPtr song = q.songOf(id);
    return song ? song->id : QString();
}
} // namespace

class TestPlayerQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row: a queue of the songs named by the letters of `songs`, with shuffle and repeat as
    // given and the entry at `current` (given order) current and its follower handed to the
    // engine; then the steps, in order:
    //   "shuffle on|off", "repeat off|all|one", "remove N", "start N" (N: a place in the given order),
    //   "next XY" / "add XY" (new songs X and Y played next, or added at the end).
    // The columns after it are read once all steps are done; next and previous count from the
    // entry being started, else the current one.
    void changes_data()
    {
        QTest::addColumn<QString>("songs");
        QTest::addColumn<bool>("shuffle");
        QTest::addColumn<RepeatMode>("repeat");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("position"); // of the current entry; -1: none
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("follows");
        QTest::addColumn<QString>("handed"); // still handed to the engine; "": taken back

        const auto off = RepeatMode::Off, all = RepeatMode::All, one = RepeatMode::One;
        QTest::newRow("plain") << "abc" << false << off << 1 << QStringList{} << "abc" << 1 << "c"
                               << "a"
                               << "c"
                               << "c";
        QTest::newRow("shuffle on: the current song heads the order")
            << "abcd" << false << off << 1 << QStringList{"shuffle on"} << "bdca" << 0 << "d"
            << ""
            << "d"
            << "";
        QTest::newRow("shuffle off: the given order again")
            << "abcd" << true << off << 1 << QStringList{"shuffle off"} << "abcd" << 1 << "c"
            << "a"
            << "c"
            << "";
        QTest::newRow("shuffle on and off: the song handed over was taken back")
            << "abc" << false << off << 0 << QStringList{"shuffle on", "shuffle off"} << "abc" << 0 << "b"
            << ""
            << "b"
            << "";
        QTest::newRow("repeat one: the same song follows")
            << "abc" << false << off << 0 << QStringList{"repeat one"} << "abc" << 0 << "b"
            << ""
            << "a"
            << "";
        QTest::newRow("repeat one off near the end: the next song follows")
            << "abc" << false << one << 0 << QStringList{"repeat off"} << "abc" << 0 << "b"
            << ""
            << "b"
            << "";
        QTest::newRow("repeat all at the last song wraps")
            << "abc" << false << off << 2 << QStringList{"repeat all"} << "abc" << 2 << "a"
            << "b"
            << "a"
            << "";
        QTest::newRow("repeat all at the first song goes back to the last")
            << "abc" << false << off << 0 << QStringList{"repeat all"} << "abc" << 0 << "b"
            << "c"
            << "b"
            << "b";
        QTest::newRow("repeat all off at the last song: nothing follows")
            << "abc" << false << all << 2 << QStringList{"repeat off"} << "abc" << 2 << ""
            << "b"
            << ""
            << "";
        QTest::newRow("removing the next song")
            << "abc" << false << off << 0 << QStringList{"remove 1"} << "ac" << 0 << "c"
            << ""
            << "c"
            << "";
        QTest::newRow("removing another song keeps what follows")
            << "abc" << false << off << 0 << QStringList{"remove 2"} << "ab" << 0 << "b"
            << ""
            << "b"
            << "b";
        QTest::newRow("removing the current song")
            << "abc" << false << off << 1 << QStringList{"remove 1"} << "ac" << -1 << ""
            << ""
            << ""
            << "";
        QTest::newRow("the same song twice is two entries")
            << "aba" << false << off << 2 << QStringList{"remove 0"} << "ba" << 1 << ""
            << "b"
            << ""
            << "";
        QTest::newRow("one song") << "a" << false << off << 0 << QStringList{} << "a" << 0 << ""
                                  << ""
                                  << ""
                                  << "";
        QTest::newRow("one song, repeat all")
            << "a" << false << off << 0 << QStringList{"repeat all", "shuffle on"} << "a" << 0 << "a"
            << "a"
            << "a"
            << "";
        QTest::newRow("one song, repeat one") << "a" << false << off << 0 << QStringList{"repeat one"} << "a" << 0 << ""
                                              << ""
                                              << "a"
                                              << "";
        QTest::newRow("empty") << "" << false << off << -1 << QStringList{"shuffle on", "repeat all", "remove 0"} << ""
                               << -1 << ""
                               << ""
                               << ""
                               << "";
        QTest::newRow("shuffle while a song starts: it heads the order")
            << "abcd" << false << off << 0 << QStringList{"start 2", "shuffle on"} << "cdba" << 3 << "d"
            << ""
            << ""
            << "";
        QTest::newRow("play next: right after the current song, the follower taken back")
            << "abc" << false << off << 0 << QStringList{"next xy"} << "axybc" << 0 << "x"
            << ""
            << "x"
            << "";
        QTest::newRow("add to queue: at the end, the follower kept")
            << "abc" << false << off << 1 << QStringList{"add xy"} << "abcxy" << 1 << "c"
            << "a"
            << "c"
            << "c";
        QTest::newRow("play next while shuffled: after the current song of the shuffled order")
            << "abcd" << true << off << 1 << QStringList{"next x"} << "bxdca" << 0 << "x"
            << ""
            << "x"
            << "";
        QTest::newRow("play next after the song on its way")
            << "abcd" << false << off << 0 << QStringList{"start 2", "next x"} << "abcxd" << 0 << "x"
            << "b"
            << "b"
            << "b";
        QTest::newRow("play next in an empty queue")
            << "" << false << off << -1 << QStringList{"next x"} << "x" << -1 << ""
            << ""
            << ""
            << "";
        QTest::newRow("next and previous count from the song on its way")
            << "abcd" << false << off << 0 << QStringList{"start 2"} << "abcd" << 0 << "d"
            << "b"
            << "b"
            << "b";
    }
    void changes()
    {
        QFETCH(QString, songs);
        QFETCH(bool, shuffle);
        QFETCH(RepeatMode, repeat);
        QFETCH(int, current);
        QFETCH(QStringList, steps);

        QList<SongPtr> list;
        for (const QChar c : songs)
            list.append(std::make_shared<const Song>(QString(c), QString(c), "A", "B", "b", QList<RemoteFilePtr>{}));
        const PlayQueue choices = PlayQueue().withRepeat(repeat).withShuffle(shuffle, reversed);
        PlayQueue q = PlayQueue::of(list, choices, current, reversed);
        QCOMPARE(q.shuffle(), shuffle);
        q = q.withCurrent(q.given(current));
        q = q.withFollowing(q.follower());
        const PlayQueue before = q;

        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            const QString what = words.at(0), arg = words.at(1);
            if (what == "shuffle") q = q.withShuffle(arg == "on", reversed);
            else if (what == "repeat")
                q = q.withRepeat(arg == "one" ? RepeatMode::One : arg == "all" ? RepeatMode::All : RepeatMode::Off);
            else if (what == "remove") q = q.without(before.given(arg.toInt()));
            else if (what == "start") q = q.withStarting(q.given(arg.toInt()));
            else if (what == "next" || what == "add") {
                QList<SongPtr> added;
                for (const QChar c : arg)
                    added.append(
                        std::make_shared<const Song>(QString(c), QString(c), "A", "B", "b", QList<RemoteFilePtr>{}));
                q = q.withInserted(added, what == "next");
            } else QFAIL(qPrintable("unknown step " + step));
        }

        QString order;
        for (const PlayQueue::Entry& e : q.inOrder()) order += e.song->id;
        QTEST(order, "order");
        QTEST(q.positionOf(q.current()), "position");
        QTEST(name(q, q.after(q.anchor())), "next");
        QTEST(name(q, q.before(q.anchor())), "previous");
        QTEST(name(q, q.follower()), "follows");
        QTEST(name(q, q.following()), "handed");
        // Every place is derived from an entry: the ids still name the same songs.
        for (const PlayQueue::Entry& e : q.inOrder())
            if (const SongPtr old = before.songOf(e.id)) QCOMPARE(old, e.song);
    }

    // Ids are never reused, also across queues: an id kept from an old queue names nothing in
    // a new one.
    void idsAreNeverReused()
    {
        const QList<SongPtr> songs{std::make_shared<const Song>("a", "a", "A", "B", "b", QList<RemoteFilePtr>{})};
        const PlayQueue first = PlayQueue::of(songs, {}, 0);
        const PlayQueue second = PlayQueue::of(songs, {}, 0);
        QVERIFY(first.given(0) != 0 && second.given(0) != 0);
        QVERIFY(!second.contains(first.given(0)));
        QCOMPARE(second.withCurrent(first.given(0)).current(), PlayQueue::Id(0));
    }
};

QTEST_MAIN(TestPlayerQueue)
#include "tst_player_queue.moc"
