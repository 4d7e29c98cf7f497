#pragma once

#include "model/song.h"
#include "service/lyrics/lyrics.h"

#include <QString>

#include <QCoroTask>

#include <functional>

class LibraryDatabase;
class ServerKindStore;
class SubsonicCatalogueApi;

// Finds a song's lyrics, the first found wins: those read before (kept in the local library of
// the current server and user, so they show offline too); then, from a Subsonic-compatible
// server, getLyricsBySongId when it announces "songLyrics", else getLyrics by artist and title;
// then the song file's own tags when it lies on disk. Lyrics found are kept in the library.
// A server that fails or does not answer counts as having none.
class LyricsRepository {
public:
    using DatabasePath = std::function<QString()>;

    LyricsRepository(SubsonicCatalogueApi& api, const ServerKindStore& kinds, LibraryDatabase& database,
                     DatabasePath path)
        : m_api(api), m_kinds(kinds), m_database(database), m_path(std::move(path))
    {
    }

    // `localPath`: where the song's file lies, or would lie, on disk.
    QCoro::Task<Lyrics> lyricsFor(SongPtr song, QString localPath);

    // The lyrics kept for a song; none when none are.
    QCoro::Task<Lyrics> kept(QString songId);

private:
    QCoro::Task<Lyrics> fromServer(SongPtr song);
    void keep(const QString& songId, const Lyrics& lyrics);
    void useLibrary();

    SubsonicCatalogueApi& m_api;
    const ServerKindStore& m_kinds;
    LibraryDatabase& m_database;
    DatabasePath m_path;
};
