#pragma once

#include "model/song.h"
#include "service/music/growing_file.h"

#include <QCoroTask>

// Where the player gets a song's file when the queue reaches a song that is not on disk yet.
// Fetches for the player count against the transfers' limit like any other.
class SongFileSource {
public:
    virtual ~SongFileSource() = default;
    // Completes with true once the file lies at its local path (fetching it when it does not),
    // false when it cannot be had. Overlapping calls for one file share one fetch. `song` is the
    // song the file belongs to (it names the file among the downloads).
    virtual QCoro::Task<bool> ensureOnDisk(SongPtr song, RemoteFilePtr file) = 0;
    // Fetches the file and completes as soon as it can start playing: the file as it arrives,
    // or the whole file (state Complete) when it is on disk already; null when it cannot be
    // had. The fetch goes on to the end, and ensureOnDisk shares it.
    virtual QCoro::Task<GrowingFilePtr> whenPlayable(SongPtr song, RemoteFilePtr file) = 0;
    // The player no longer waits for the file: a fetch made for the player alone ends (one the
    // listener asked for goes on).
    virtual void release(RemoteFilePtr file) = 0;
};
