#pragma once

#include "service/api/download/download_service.h"
#include "service/music/song_file_source.h"

// The player's fetch of a queued song's file, through the download service, so the song rows
// show its progress as for a download started by a tap. A song to be heard goes ahead of the
// downloads still waiting (within the limit of transfers at once), rather than behind the rest
// of a "Download All"; the player releases it when it moves on.
class DownloadFileSource : public SongFileSource {
public:
    explicit DownloadFileSource(DownloadService& downloads) : m_downloads(downloads) { }

    QCoro::Task<bool> ensureOnDisk(SongPtr song, RemoteFilePtr file) override
    {
        return m_downloads.ensureOnDisk(std::move(file), true, std::move(song));
    }
    QCoro::Task<GrowingFilePtr> whenPlayable(SongPtr song, RemoteFilePtr file) override
    {
        return m_downloads.whenPlayable(std::move(file), std::move(song));
    }
    void release(RemoteFilePtr file) override
    {
        if (file) m_downloads.releasePlayback(file->id);
    }

private:
    DownloadService& m_downloads;
};
