/*
 * Keeps the user's stars and ratings in two tables keyed by item kind and id, which readers
 * consult before the value their record carries. Both setters go through change(), which writes
 * the mark, announces it, sends it, and on a refusal decides whether to put the old value back. An
 * accepted mark stays in its table and goes on overriding the records for as long as this object
 * lives. The random mix touches neither table and shares only the failed signal.
 */
#include "service/library/catalogue_actions.h"

#include "app_context.h"
#include "service/library/catalogue_repository.h"
#include "service/preferences/settings_repository.h"
#include "model/playlist.h"
#include "util/error_text.h"

#include <QPointer>

CatalogueActions::CatalogueActions(CatalogueRepository& repository, SettingsRepository& settings, QObject* parent)
    : QObject(parent), m_repository(repository), m_settings(settings)
{
}

QString CatalogueActions::browseSection() const { return m_settings.browseSection(); }

void CatalogueActions::setBrowseSection(const QString& section)
{
    // Choosing the same section again neither writes the settings nor wakes the bindings.
    if (section == browseSection()) return;
    m_settings.setBrowseSection(section); // the copy in memory changes at once
    Q_EMIT browseSectionChanged();
}

CatalogueActions* CatalogueActions::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().catalogueActions);
}

bool CatalogueActions::isStarred(ItemKind kind, const QString& id, bool given) const
{
    const auto it = m_stars.constFind({int(kind), id});
    // Stars share the Mark type with ratings, so they are kept as 1 and 0; a mark of 0 means
    // unstarred and still overrides `given`.
    return it == m_stars.cend() ? given : it->value != 0;
}

int CatalogueActions::ratingOf(ItemKind kind, const QString& id, int given) const
{
    const auto it = m_ratings.constFind({int(kind), id});
    return it == m_ratings.cend() ? given : it->value;
}

void CatalogueActions::bump()
{
    ++m_revision;
    Q_EMIT marksChanged();
}

// Example: a rating of 3 becomes 5 as command 7, so the mark is {5, 3, 7}. If that is refused
// while the mark still carries 7, the value returns to 3; if the user chose 4 meanwhile, the mark
// carries 8 and is left alone.
template <typename Send>
QCoro::Task<bool> CatalogueActions::change(QHash<Key, Mark>& marks, Key key, int value, int given, Send send)
{
    QPointer<CatalogueActions> self(this);
    const auto it = marks.constFind(key);
    const int before = it == marks.cend() ? given : it->value;
    const quint64 command = ++m_commands;
    // Must come before the wait, so that rows show the new value while the request is under way.
    marks.insert(key, {value, before, command});
    bump();
    const Result<void> answer = co_await send();
    // `marks` refers to a member of this object, so nothing may touch it after the wait until the
    // object is known to live.
    if (!self) co_return false;
    if (answer.isOk()) co_return true;
    // Taken back unless the user changed the item again meanwhile.
    const auto now = marks.find(key);
    // The mark is looked up afresh because an insert during the wait can invalidate earlier
    // iterators.
    if (now != marks.end() && now->command == command) {
        now->value = now->before;
        bump();
    }
    // Sent even when a later change stands, so the user hears of every refusal.
    Q_EMIT failed(ErrorText::forDisplay(answer.error().toString()));
    co_return false;
}

QCoro::Task<bool> CatalogueActions::setStarredTask(ItemKind kind, QString id, bool starred)
{
    // With no earlier mark, the value to return to is taken as the opposite of the one asked for.
    return change(m_stars, {int(kind), id}, starred ? 1 : 0, starred ? 0 : 1,
                  [this, kind, id, starred] { return m_repository.setStarred(kind, id, starred); });
}

QCoro::Task<bool> CatalogueActions::knownStarTask(ItemKind kind, QString id)
{
    return m_repository.cachedStar(kind, std::move(id));
}

QCoro::Task<bool> CatalogueActions::setRatingTask(ItemKind kind, QString id, int rating)
{
    // Out-of-range ratings are pulled in before they are shown or sent: 7 becomes 5 and -1 becomes
    // 0.
    rating = std::clamp(rating, 0, 5);
    const auto it = m_ratings.constFind({int(kind), id});
    return change(m_ratings, {int(kind), id}, rating, it == m_ratings.cend() ? 0 : it->value,
                  [this, kind, id, rating] { return m_repository.setRating(kind, id, rating); });
}

QCoro::Task<PlaylistRef> CatalogueActions::randomMixTask()
{
    QPointer<CatalogueActions> self(this);
    const Result<QList<TrackPtr>> answer = co_await m_repository.randomSongs(kRandomMixSize);
    if (!self) co_return PlaylistRef();
    if (!answer.isOk()) {
        Q_EMIT failed(ErrorText::forDisplay(answer.error().toString()));
        co_return PlaylistRef();
    }
    QList<SongPtr> songs;
    for (const TrackPtr& t : answer.value()) songs.append(t->song);
    co_return PlaylistRef(std::make_shared<const Playlist>(QStringLiteral("random-mix"), QStringLiteral("Random mix"),
                                                           std::nullopt, songs));
}
