#pragma once

#include "service/plays/play.h"

#include <QList>
#include <QString>

#include <functional>

// The plays one destination has not taken yet, in the order they were made, kept in one file
// that is written whole (a new file put in place of the old), so a crash or a power cut leaves
// either the old list or the new one. The file belongs to the server and user current at the
// moment: `location` gives its path (empty: nowhere to keep plays now), and a new path is read
// afresh when it first differs from the last one.
class PendingPlays {
public:
    using Location = std::function<QString()>;

    explicit PendingPlays(Location location) : m_location(std::move(location)) { }

    QString location() const { return m_location ? m_location() : QString(); }
    const QList<Play>& plays();
    // False when the play could not be kept (no location, or the file could not be written).
    bool append(const Play& play);
    // Takes away the first `count` plays, once they were taken (or refused for good).
    bool removeFirst(int count);

private:
    void load();
    bool save(const QList<Play>& plays);

    Location m_location;
    QString m_loaded; // the path `m_plays` was read from
    bool m_read = false;
    QList<Play> m_plays;
};
