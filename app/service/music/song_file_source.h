#pragma once

#include "model/song.h"

#include <QCoroTask>

// Where the player gets a song's file when the queue reaches a song that is not on disk yet.
class SongFileSource {
public:
    virtual ~SongFileSource() = default;
    // Completes with true once the file lies at its local path (fetching it when it does not),
    // false when it cannot be had. Overlapping calls for one file share one fetch. `song` is the
    // song the file belongs to (it names the file among the downloads).
    virtual QCoro::Task<bool> ensureOnDisk(SongPtr song, RemoteFilePtr file) = 0;
};
