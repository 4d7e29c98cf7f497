#pragma once

#include "model/song.h"
#include "service/music/repeat_mode.h"

#include <QList>

#include <functional>

// The player's queue as one value: the songs in the order they were given, the playing order,
// the listener's shuffle and repeat, and which entry is current, which one is being started and
// which one is handed to the engine to follow the current one.
//
// Every entry has an id of its own for the life of the program (ids are never reused, also
// across queues), so an entry is named by its id and its place in the playing order is always
// looked up afresh: a place kept across a wait could name another song after a shuffle or a
// new queue. Every change returns a new value; the old one stays as it was.
class PlayQueue {
public:
    using Id = quint64; // 0: none

    struct Entry {
        Id id = 0;
        SongPtr song;
    };

    // Shuffles the entries after the first one of a shuffled order; the program's random
    // generator unless a test gives its own.
    using Shuffler = std::function<void(QList<Id>&)>;

    PlayQueue() = default;

    // A queue of the songs with the choices of `choices` (its entries are dropped). `first`:
    // the place (in the given order) of the song that heads a shuffled order, or -1.
    static PlayQueue of(const QList<SongPtr>& songs, const PlayQueue& choices, int first,
                        const Shuffler& shuffler = {});

    bool isEmpty() const { return m_entries.isEmpty(); }
    int size() const { return int(m_entries.size()); }
    bool shuffle() const { return m_shuffle; }
    RepeatMode repeatMode() const { return m_repeat; }
    Id current() const { return m_current; }
    Id starting() const { return m_starting; }
    Id following() const { return m_following; }
    // The entry next and previous count from: the one being started, else the current one.
    Id anchor() const { return m_starting ? m_starting : m_current; }

    // The entry given at this place (given order), or 0.
    Id given(int index) const { return index >= 0 && index < size() ? m_entries[index].id : 0; }
    // The entry at this place of the playing order, or 0.
    Id at(int position) const { return position >= 0 && position < m_order.size() ? m_order[position] : 0; }
    // The place of the entry in the playing order, or -1.
    int positionOf(Id id) const { return id ? int(m_order.indexOf(id)) : -1; }
    SongPtr songOf(Id id) const;
    bool contains(Id id) const { return positionOf(id) >= 0; }
    // The entries in playing order.
    QList<Entry> inOrder() const;

    // The entry after / before `id` in playing order; repeat all wraps around; 0 at an end.
    Id after(Id id) const;
    Id before(Id id) const;
    // The entry that plays when the current one ends: the same one with repeat one.
    Id follower() const { return m_repeat == RepeatMode::One ? m_current : after(m_current); }

    // Shuffle on: a random order with the anchor (the entry being started, else the current
    // one) at its head; off: the given order. The entry handed to follow is dropped when it no
    // longer follows.
    PlayQueue withShuffle(bool on, const Shuffler& shuffler = {}) const;
    PlayQueue withRepeat(RepeatMode mode) const;
    // The entry now being started (0: none).
    PlayQueue withStarting(Id id) const;
    // The entry now current; a start of it is over. The entry handed to follow is dropped.
    PlayQueue withCurrent(Id id) const;
    // The entry handed to the engine to follow the current one (0: none).
    PlayQueue withFollowing(Id id) const;
    // With new entries for the songs: right after the anchor (`next`; at the end when there is
    // none), or at the end, in the given order and in the playing order alike.
    PlayQueue withInserted(const QList<SongPtr>& songs, bool next) const;
    // Without the entry; removing the current one leaves no entry current.
    PlayQueue without(Id id) const;

private:
    // Drops the following entry when it no longer follows the current one.
    void settle();

    QList<Entry> m_entries; // in the order given
    QList<Id> m_order; // playing order
    bool m_shuffle = false;
    RepeatMode m_repeat = RepeatMode::Off;
    Id m_current = 0;
    Id m_starting = 0;
    Id m_following = 0;
};
