#pragma once

#include "model/catalogue.h"
#include "model/record_refs.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

class CatalogueRepository;
class SettingsRepository;

// What the user does to the catalogue from any page: stars and ratings, and a random mix; and
// the Browse page they last chose. QML sees it as the singleton CatalogueActions.
//
// A star or a rating shows at once: rows ask `isStarred` / `ratingOf` (with what their record
// says) and follow `marksChanged`. When the server refuses, the change is taken back and
// `failed` tells why; when the user changed the same item again meanwhile, the later change
// stands.
class CatalogueActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Changes with every star or rating shown; bindings read it to follow them.
    Q_PROPERTY(int revision READ revision NOTIFY marksChanged)
    // "albums" (the first time), "artists", "genres" or "favourites"; kept in the settings.
    Q_PROPERTY(QString browseSection READ browseSection WRITE setBrowseSection NOTIFY browseSectionChanged)
public:
    static constexpr int kRandomMixSize = 50;

    CatalogueActions(CatalogueRepository& repository, SettingsRepository& settings, QObject* parent = nullptr);
    static CatalogueActions* create(QQmlEngine*, QJSEngine*);

    int revision() const { return m_revision; }
    QString browseSection() const;
    void setBrowseSection(const QString& section);

    // The star as the user last set it, else `given`.
    Q_INVOKABLE bool isStarred(ItemKinds::ItemKind kind, const QString& id, bool given) const;
    Q_INVOKABLE int ratingOf(ItemKinds::ItemKind kind, const QString& id, int given) const;

    // Resolve to whether the server took the change.
    QCoro::Task<bool> setStarredTask(ItemKind kind, QString id, bool starred);
    Q_INVOKABLE QCoro::QmlTask setStarred(ItemKinds::ItemKind kind, const QString& id, bool starred)
    {
        return setStarredTask(kind, id, starred);
    }
    QCoro::Task<bool> setRatingTask(ItemKind kind, QString id, int rating);
    Q_INVOKABLE QCoro::QmlTask setRating(ItemKinds::ItemKind kind, const QString& id, int rating)
    {
        return setRatingTask(kind, id, rating);
    }

    // Whether the library knows the item as starred: the `given` of a view whose record says
    // nothing of the star (the player's song).
    QCoro::Task<bool> knownStarTask(ItemKind kind, QString id);
    Q_INVOKABLE QCoro::QmlTask knownStar(ItemKinds::ItemKind kind, const QString& id)
    {
        return knownStarTask(kind, id);
    }

    // kRandomMixSize random songs of the server, as a playlistRef for the player; an invalid
    // one when the server did not give them (`failed` says why).
    QCoro::Task<PlaylistRef> randomMixTask();
    Q_INVOKABLE QCoro::QmlTask randomMix() { return randomMixTask(); }

Q_SIGNALS:
    void marksChanged();
    void browseSectionChanged();
    // A change the server refused, or a mix it did not give: the text for the user.
    void failed(const QString& message);

private:
    using Key = QPair<int, QString>;
    // The value the user set last, the one it replaced, and the command's number.
    struct Mark {
        int value = 0;
        int before = 0;
        quint64 command = 0;
    };
    // Shows `value` at once, sends it, and takes it back when refused while still the latest.
    template <typename Send>
    QCoro::Task<bool> change(QHash<Key, Mark>& marks, Key key, int value, int given, Send send);
    void bump();

    CatalogueRepository& m_repository;
    SettingsRepository& m_settings;
    QHash<Key, Mark> m_stars;
    QHash<Key, Mark> m_ratings;
    quint64 m_commands = 0;
    int m_revision = 0;
};
