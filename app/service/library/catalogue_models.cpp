/*
 * Answers what QML views ask of the album, artist, track and genre lists. A view learns the role
 * names from roleNames() and then asks data() for one role of one row, which is read straight from
 * m_rows. The two must be kept in step: a role that data() does not handle yields an empty value,
 * and one absent from roleNames() cannot be reached by name in a delegate. The setters change the
 * rows between the begin and end calls that keep views in step.
 */
#include "service/library/catalogue_models.h"

#include "model/record_refs.h"

QVariant AlbumListModel::data(const QModelIndex& index, int role) const
{
    // An invalid index or a row past the end gives an empty QVariant, so the row lookup below
    // stays in range.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Album& a = *m_rows[index.row()];
    switch (role) {
    case AlbumIdRole: return a.id;
    case NameRole:
    case Qt::DisplayRole: return a.name;
    case ArtistRole: return a.artist;
    case ArtistIdRole: return a.artistId;
    case CoverArtRole: return a.coverArt;
    case YearRole: return a.year;
    case GenreRole: return a.genre;
    case SongCountRole: return a.songCount;
    case StarredRole: return a.starred;
    default: return {};
    }
}

// This replaces Qt's default names instead of adding to them, so delegates see these names only;
// Qt::DisplayRole is still answered by data() for callers that use the number.
QHash<int, QByteArray> AlbumListModel::roleNames() const
{
    return {{AlbumIdRole, "albumId"},   {NameRole, "name"},           {ArtistRole, "artist"},
            {ArtistIdRole, "artistId"}, {CoverArtRole, "coverArt"},   {YearRole, "year"},
            {GenreRole, "genre"},       {SongCountRole, "songCount"}, {StarredRole, "starred"}};
}

QVariant ArtistListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Artist& a = *m_rows[index.row()];
    switch (role) {
    case ArtistIdRole: return a.id;
    case NameRole:
    case Qt::DisplayRole: return a.name;
    case AlbumCountRole: return a.albumCount;
    case CoverArtRole: return a.coverArt;
    // Given as the record has it, whereas indexOfLetter() compares in upper case.
    case LetterRole: return a.indexLetter;
    case StarredRole: return a.starred;
    default: return {};
    }
}

QHash<int, QByteArray> ArtistListModel::roleNames() const
{
    return {{ArtistIdRole, "artistId"}, {NameRole, "name"},     {AlbumCountRole, "albumCount"},
            {CoverArtRole, "coverArt"}, {LetterRole, "letter"}, {StarredRole, "starred"}};
}

// Example: with rows under A, A and C, "a" gives 0, "b" finds no match and gives 2, the first row
// under a later letter, and "d" gives 2 as the last row. The result for a missing letter relies on
// the rows being in letter order.
int ArtistListModel::indexOfLetter(const QString& letter) const
{
    if (m_rows.isEmpty()) return -1;
    const QString wanted = letter.toUpper();
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->indexLetter.toUpper() == wanted) return int(i);
    // No artist under it: the first under a later letter, else the last row.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->indexLetter.toUpper().localeAwareCompare(wanted) > 0) return int(i);
    return int(m_rows.size() - 1);
}

// Id, title and artist come from the song inside the track, while number, disc, duration, star and
// rating come from the track itself. Every row must therefore hold a song.
QVariant TrackListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Track& t = *m_rows[index.row()];
    switch (role) {
    case SongRole: return QVariant::fromValue(SongRef(t.song));
    case SongIdRole: return t.song->id;
    case TitleRole:
    case Qt::DisplayRole: return t.song->title;
    case ArtistRole: return t.song->artist;
    case TrackRole: return t.track;
    case DiscRole: return t.disc;
    case DurationRole: return t.durationSeconds;
    case StarredRole: return t.starred;
    case RatingRole: return t.rating;
    default: return {};
    }
}

QHash<int, QByteArray> TrackListModel::roleNames() const
{
    return {{SongRole, "song"},         {SongIdRole, "songId"},   {TitleRole, "title"},
            {ArtistRole, "artist"},     {TrackRole, "track"},     {DiscRole, "disc"},
            {DurationRole, "duration"}, {StarredRole, "starred"}, {RatingRole, "rating"}};
}

QVariant GenreListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Genre& g = m_rows[index.row()];
    switch (role) {
    case NameRole:
    case Qt::DisplayRole: return g.name;
    case AlbumCountRole: return g.albumCount;
    case SongCountRole: return g.songCount;
    default: return {};
    }
}

QHash<int, QByteArray> GenreListModel::roleNames() const
{
    return {{NameRole, "name"}, {AlbumCountRole, "albumCount"}, {SongCountRole, "songCount"}};
}

// Resets even when the new list merely continues the old one, unlike the lists that go through
// replace(). The count is announced after the reset, when the new rows can be read, and only if it
// differs.
void GenreListModel::setGenres(QList<Genre> genres)
{
    const int before = int(m_rows.size());
    beginResetModel();
    m_rows = std::move(genres);
    endResetModel();
    if (m_rows.size() != before) Q_EMIT countChanged();
}
