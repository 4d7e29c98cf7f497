/*
 * Keeps two lists in step: the entries as they were given and their ids in playing order.
 * Shuffling rewrites only the ids, so turning it off rebuilds the order from the entries. Changes
 * to the order, the entries or the repeat mode end in settle, which clears a following id that has
 * gone stale.
 */
#include "service/music/play_queue.h"

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>

namespace {
// Shared by all queues. It is incremented before use, so the first id is 1 and 0 stays free to
// mean none.
std::atomic<PlayQueue::Id> lastId{0};

void shuffleRandomly(QList<PlayQueue::Id>& ids) { std::shuffle(ids.begin(), ids.end(), *QRandomGenerator::global()); }
} // namespace

PlayQueue PlayQueue::of(const QList<SongPtr>& songs, const PlayQueue& choices, int first, const Shuffler& shuffler)
{
    PlayQueue q;
    q.m_shuffle = false;
    q.m_repeat = choices.m_repeat;
    for (const SongPtr& song : songs) {
        const Id id = ++lastId;
        q.m_entries.append({id, song});
        q.m_order.append(id);
    }
    if (!choices.m_shuffle) return q;
    // The song to start heads the shuffled order.
    q.m_starting = q.given(first);
    q = q.withShuffle(true, shuffler);
    q.m_starting = 0;
    return q;
}

SongPtr PlayQueue::songOf(Id id) const
{
    for (const Entry& e : m_entries)
        if (e.id == id) return e.song;
    return {};
}

QList<PlayQueue::Entry> PlayQueue::inOrder() const
{
    QList<Entry> entries;
    for (Id id : m_order)
        for (const Entry& e : m_entries)
            if (e.id == id) entries.append(e);
    return entries;
}

PlayQueue::Id PlayQueue::after(Id id) const
{
    const int position = positionOf(id);
    if (position < 0) return 0;
    // For the order 4, 9, 2 the entry after 9 is 2, and the one after 2 is 4 with repeat all, else
    // 0. Repeat one does not wrap here; follower deals with it.
    if (position + 1 < m_order.size()) return m_order[position + 1];
    return m_repeat == RepeatMode::All ? m_order.first() : 0;
}

PlayQueue::Id PlayQueue::before(Id id) const
{
    const int position = positionOf(id);
    if (position < 0) return 0;
    if (position > 0) return m_order[position - 1];
    return m_repeat == RepeatMode::All ? m_order.last() : 0;
}

PlayQueue PlayQueue::withShuffle(bool on, const Shuffler& shuffler) const
{
    PlayQueue q = *this;
    q.m_shuffle = on;
    q.m_order.clear();
    for (const Entry& e : m_entries) q.m_order.append(e.id);
    if (on) {
        const Id head = contains(anchor()) ? anchor() : 0;
        // Taken out before the shuffle and put back in front afterwards, so the shuffler sees only
        // the entries that may move.
        q.m_order.removeOne(head);
        if (shuffler) shuffler(q.m_order);
        else shuffleRandomly(q.m_order);
        if (head) q.m_order.prepend(head);
    }
    q.settle();
    return q;
}

PlayQueue PlayQueue::withRepeat(RepeatMode mode) const
{
    PlayQueue q = *this;
    q.m_repeat = mode;
    q.settle();
    return q;
}

PlayQueue PlayQueue::withStarting(Id id) const
{
    PlayQueue q = *this;
    q.m_starting = contains(id) ? id : 0;
    return q;
}

PlayQueue PlayQueue::withCurrent(Id id) const
{
    PlayQueue q = *this;
    q.m_current = contains(id) ? id : 0;
    // Only a start of this same entry is over; a start of another one goes on and remains the
    // anchor.
    if (q.m_starting == q.m_current) q.m_starting = 0;
    q.m_following = 0;
    return q;
}

PlayQueue PlayQueue::withFollowing(Id id) const
{
    PlayQueue q = *this;
    q.m_following = id;
    // An id that is not the current entry's follower is cleared again at once.
    q.settle();
    return q;
}

PlayQueue PlayQueue::withInserted(const QList<SongPtr>& songs, bool next) const
{
    PlayQueue q = *this;
    const Id after = next ? anchor() : 0;
    // The two places differ once the order is shuffled. With entries 1, 2, 3, order 3, 1, 2 and
    // anchor 1, a new id 4 gives entries 1, 4, 2, 3 and order 3, 1, 4, 2. Without an anchor both
    // stay at the end.
    qsizetype given = m_entries.size(), order = m_order.size();
    if (after && contains(after)) {
        order = m_order.indexOf(after) + 1;
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].id == after) given = i + 1;
    }
    for (const SongPtr& song : songs) {
        const Id id = ++lastId;
        q.m_entries.insert(given++, {id, song});
        q.m_order.insert(order++, id);
    }
    q.settle();
    return q;
}

PlayQueue PlayQueue::without(Id id) const
{
    PlayQueue q = *this;
    q.m_order.removeOne(id);
    q.m_entries.removeIf([id](const Entry& e) { return e.id == id; });
    if (q.m_current == id) q.m_current = 0;
    if (q.m_starting == id) q.m_starting = 0;
    q.settle();
    return q;
}

void PlayQueue::settle()
{
    // With repeat one the follower is the current entry itself, so switching to that mode drops a
    // next song handed over earlier.
    if (m_following && (!m_current || m_following != follower())) m_following = 0;
}
