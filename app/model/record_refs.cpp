/*
 * Builds for QML the values of a song or playlist reference that take more than one field read; a
 * reference without a record gives an empty list, QVariant or SongRef instead of failing.
 */
#include "model/record_refs.h"

QVariantList SongRef::songFiles() const
{
    QVariantList files;
    if (!m_song) return files;
    files.reserve(m_song->songFiles.size());
    for (const RemoteFilePtr& file : m_song->songFiles) files.append(file->toVariant());
    return files;
}

QVariant PlaylistRef::playlistFolderId() const
{
    return m_playlist && m_playlist->playlistFolderId ? QVariant(*m_playlist->playlistFolderId) : QVariant();
}

QVariantList PlaylistRef::songs() const
{
    QVariantList list;
    if (!m_playlist) return list;
    list.reserve(m_playlist->songs.size());
    // An entry shares its song by pointer, so no song fields are converted here.
    for (const SongPtr& song : m_playlist->songs) list.append(QVariant::fromValue(SongRef(song)));
    return list;
}

SongRef PlaylistRef::songAt(int index) const
{
    if (!m_playlist || index < 0 || index >= m_playlist->songs.size()) return {};
    return SongRef(m_playlist->songs.at(index));
}
