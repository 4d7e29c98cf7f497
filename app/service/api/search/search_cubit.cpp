/*
 * Delays searches while the user types and drops answers that typing has overtaken.
 * onSearchChanged raises m_generation and restarts the timer; the timer starts searchSongs, which
 * compares the generation before and after its wait.
 */
#include "service/api/search/search_cubit.h"

#include "app_context.h"

SearchCubit::SearchCubit(SearchRepository& repository, QObject* parent)
    : Cubit(SearchInitial{}, parent), m_repository(repository)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDelayMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { searchSongs(m_pendingText); });
}

SearchCubit* SearchCubit::create(QQmlEngine*, QJSEngine*) { return AppContext::provide(AppContext::get().searchCubit); }

void SearchCubit::onSearchChanged(const QString& text)
{
    m_debounce.stop();
    // Raised even for an empty text, so that a search still running cannot put results under an
    // emptied field.
    ++m_generation;
    if (text.isEmpty()) {
        emitState(SearchInitial{});
        return;
    }
    emitState(SearchLoading{});
    m_pendingText = text;
    m_debounce.start();
}

QCoro::Task<> SearchCubit::searchSongs(QString text)
{
    if (text.isEmpty()) {
        emitState(SearchInitial{});
        co_return;
    }
    // Typing "ab" and then "abc" during the request raises the generation from 1 to 2, so the
    // answer for "ab" is dropped.
    const quint64 generation = m_generation;
    emitState(SearchLoading{});
    QPointer<SearchCubit> self(this);
    Result<QList<SongPtr>> result = co_await m_repository.getResults(text);
    if (!self || generation != m_generation) co_return; // a newer text replaced this search
    if (result.isOk()) emitState(SearchLoaded{std::move(result).value()});
    else emitState(SearchError{result.error().toString()});
}

// Finds nothing unless the current state is SearchLoaded, so a row's song is gone as soon as the
// text changes.
SongPtr SearchCubit::resultById(const QString& songId) const
{
    if (const auto* loaded = as<SearchLoaded>())
        for (const SongPtr& s : loaded->songs)
            if (s->id == songId) return s;
    return nullptr;
}
