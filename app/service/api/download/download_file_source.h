#pragma once

#include "service/api/download/download_cubit.h"
#include "service/music/song_file_source.h"
#include "util/shared_flight.h"

// The player's fetch of a queued song's file, through the shared download holder, so the
// song rows show its progress as for a download started by a tap.
class DownloadFileSource : public SongFileSource {
public:
    explicit DownloadFileSource(DownloadCubit& downloads) : m_downloads(downloads) { }

    QCoro::Task<bool> ensureOnDisk(RemoteFilePtr file) override;

private:
    DownloadCubit& m_downloads;
    SharedFlights<QString, bool> m_flights;
};
