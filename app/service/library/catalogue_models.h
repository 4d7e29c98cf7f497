#pragma once

#include "model/catalogue.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The lists of the Browse pages, for QML list and grid views. A new list that continues the one
// shown (a further page) only adds rows, so a view keeps its place; any other change resets.
class CatalogueListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    virtual int count() const = 0;

Q_SIGNALS:
    void countChanged();

protected:
    // Makes `rows` the new list, telling the views.
    template <typename T>
    void replace(QList<T>& rows, QList<T> next)
    {
        const qsizetype before = rows.size();
        bool continues = next.size() > before;
        for (qsizetype i = 0; continues && i < before; ++i) continues = next[i] == rows[i];
        if (continues) {
            beginInsertRows({}, int(before), int(next.size() - 1));
            rows = std::move(next);
            endInsertRows();
        } else {
            beginResetModel();
            rows = std::move(next);
            endResetModel();
        }
        if (rows.size() != before) Q_EMIT countChanged();
    }
};

class AlbumListModel : public CatalogueListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        AlbumIdRole = Qt::UserRole + 1,
        NameRole,
        ArtistRole,
        ArtistIdRole,
        CoverArtRole,
        YearRole,
        GenreRole,
        SongCountRole,
        StarredRole,
    };
    using CatalogueListModel::CatalogueListModel;
    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setAlbums(QList<AlbumPtr> albums) { replace(m_rows, std::move(albums)); }
    const QList<AlbumPtr>& albums() const { return m_rows; }

private:
    QList<AlbumPtr> m_rows;
};

class ArtistListModel : public CatalogueListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { ArtistIdRole = Qt::UserRole + 1, NameRole, AlbumCountRole, CoverArtRole, LetterRole, StarredRole };
    using CatalogueListModel::CatalogueListModel;
    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setArtists(QList<ArtistPtr> artists) { replace(m_rows, std::move(artists)); }
    const QList<ArtistPtr>& artists() const { return m_rows; }
    // The first row listed under this letter of the index, or under the next letter after it
    // there is one; -1 for an empty list.
    Q_INVOKABLE int indexOfLetter(const QString& letter) const;

private:
    QList<ArtistPtr> m_rows;
};

class TrackListModel : public CatalogueListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        SongRole = Qt::UserRole + 1, // a songRef, for the song rows, the player and the downloads
        SongIdRole,
        TitleRole,
        ArtistRole,
        TrackRole,
        DiscRole,
        DurationRole, // seconds
        StarredRole,
        RatingRole,
    };
    using CatalogueListModel::CatalogueListModel;
    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setTracks(QList<TrackPtr> tracks) { replace(m_rows, std::move(tracks)); }
    const QList<TrackPtr>& tracks() const { return m_rows; }

private:
    QList<TrackPtr> m_rows;
};

class GenreListModel : public CatalogueListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { NameRole = Qt::UserRole + 1, AlbumCountRole, SongCountRole };
    using CatalogueListModel::CatalogueListModel;
    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setGenres(QList<Genre> genres);

private:
    QList<Genre> m_rows;
};
