/*
 * Looks for lyrics source by source; later sources are asked only while the result is empty. A
 * find from the server or the file is written to the library as a JSON array, which kept reads
 * back on the next request. Both kept and keep point the database at the current library path
 * before they run a query.
 */
#include "service/lyrics/lyrics_repository.h"

#include "service/api/status/server_kind.h"
#include "service/api/subsonic/subsonic_catalogue_api.h"
#include "service/library/library_database.h"
#include "service/lyrics/file_lyrics.h"
#include "util/logging.h"

#include <QSqlQuery>

#include <nlohmann/json.hpp>

void LyricsRepository::useLibrary() { m_database.usePath(m_path ? m_path() : QString()); }

QCoro::Task<Lyrics> LyricsRepository::lyricsFor(SongPtr song, QString localPath)
{
    if (!song) co_return Lyrics{};
    Lyrics lyrics = co_await kept(song->id);
    if (!lyrics.isEmpty()) co_return lyrics;
    if (m_kinds.kind() == ServerKind::Subsonic) lyrics = co_await fromServer(song);
    if (lyrics.isEmpty()) lyrics = readFileLyrics(localPath);
    // Only finds are kept; a song without lyrics is looked for again next time.
    if (!lyrics.isEmpty()) keep(song->id, lyrics);
    co_return lyrics;
}

QCoro::Task<Lyrics> LyricsRepository::fromServer(SongPtr song)
{
    std::optional<Result<Lyrics>> answer;
    if (m_kinds.current().songLyrics) answer = co_await m_api.getLyricsBySongId(song->id);
    else answer = co_await m_api.getLyrics(song->artist, song->title);
    // An error becomes empty lyrics, so lyricsFor goes on to the file's tags.
    if (answer->isError()) {
        qCInfo(lcLibrary) << "no lyrics from the server:" << answer->error().toString();
        co_return Lyrics{};
    }
    co_return answer->value();
}

QCoro::Task<Lyrics> LyricsRepository::kept(QString songId)
{
    useLibrary();
    return m_database.run<Lyrics>([songId](QSqlDatabase& db) {
        Lyrics lyrics;
        if (!db.isOpen()) return lyrics;
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT synced, language, lines FROM lyrics WHERE song_id = ?"));
        query.addBindValue(songId);
        if (!query.exec() || !query.next()) return lyrics;
        // With exceptions off, text that is no JSON gives a discarded value, which the is_array
        // check turns away.
        const auto lines = nlohmann::json::parse(query.value(2).toString().toStdString(), nullptr, false);
        if (!lines.is_array()) return lyrics;
        for (const auto& line : lines) {
            // One bad entry discards the whole row, so lyricsFor goes on to the other sources
            // instead of showing part of a text.
            if (!line.is_array() || line.size() != 2 || !line[0].is_number_integer() || !line[1].is_string())
                return Lyrics{};
            lyrics.lines.append({line[0].get<qint64>(), QString::fromStdString(line[1].get<std::string>())});
        }
        lyrics.synced = query.value(0).toBool();
        lyrics.language = query.value(1).toString();
        return lyrics;
    });
}

void LyricsRepository::keep(const QString& songId, const Lyrics& lyrics)
{
    nlohmann::json lines = nlohmann::json::array();
    // Pairs of start and text, the shape kept checks for: a line at 62500 becomes [62500,"La"].
    for (const LyricLine& line : lyrics.lines) lines.push_back({line.startMs, line.text.toStdString()});
    useLibrary();
    // Not awaited: lyricsFor returns its lyrics whether or not the write works, so the values are
    // captured by copy.
    m_database.run<bool>([songId, synced = lyrics.synced, language = lyrics.language,
                          lines = QString::fromStdString(lines.dump())](QSqlDatabase& db) {
        if (!db.isOpen()) return false;
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO lyrics (song_id, synced, language, lines) VALUES (?, ?, "
                                     "?, ?)"));
        query.addBindValue(songId);
        query.addBindValue(synced ? 1 : 0);
        query.addBindValue(language);
        query.addBindValue(lines);
        return query.exec();
    });
}
