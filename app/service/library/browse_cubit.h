#pragma once

#include "service/library/catalogue_repository.h"
#include "util/cubit.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

// For a page of which the library keeps nothing.
template <typename T>
QCoro::Task<std::optional<T>> nothingKept()
{
    co_return std::nullopt;
}

// Where a Browse page stands. QML reads it as BrowseStatus.Loading, .Loaded, .Error.
namespace BrowseStatuses {
Q_NAMESPACE
QML_NAMED_ELEMENT(BrowseStatus)
enum class BrowseStatus { Loading, Loaded, Error };
Q_ENUM_NS(BrowseStatus)
} // namespace BrowseStatuses
using BrowseStatus = BrowseStatuses::BrowseStatus;

// The state of a Browse page: loading (nothing to show yet), loaded (with `offline` when the
// server could not be reached and what is shown is what the library kept, and the failure's
// text in `message`), or failed (`message`). What it shows lies in the holder's list models.
struct BrowseState {
    static constexpr const char* kind = "BrowseState";
    BrowseStatus status = BrowseStatus::Loading;
    QString message;
    bool offline = false;
};

// What every Browse page's holder shares: the page creates it, gives it the repository (the
// CatalogueRepository singleton) and calls `load()`. Each load draws at once what the library
// kept, then what the server answers; the server's answer replaces it. A load started after
// another one wins: the older one's answers are dropped, and so is everything after `close()`.
class BrowseCubit : public Cubit<BrowseState> {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(BrowseStatuses::BrowseStatus status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY stateChanged)
    Q_PROPERTY(CatalogueRepository* repository READ repository WRITE setRepository NOTIFY repositoryChanged)
public:
    explicit BrowseCubit(QObject* parent = nullptr) : Cubit(BrowseState{}, parent) { }

    BrowseStatus status() const { return state().status; }
    QString message() const { return state().message; }
    bool offline() const { return state().offline; }
    CatalogueRepository* repository() const { return m_repository; }
    void setRepository(CatalogueRepository* repository);

    // Loads the page: the library's copy at once, then the server's answer.
    virtual QCoro::Task<> loadTask() = 0;
    Q_INVOKABLE void load() { loadTask(); }
    // The page has gone: answers still on their way are dropped.
    Q_INVOKABLE void close() { m_closed = true; }

Q_SIGNALS:
    void repositoryChanged();

protected:
    // One load: what the library kept, then the server's answer, each shown while still wanted.
    template <typename T>
    struct Load {
        std::function<QCoro::Task<std::optional<T>>()> cached;
        std::function<QCoro::Task<Result<T>>()> fetch;
        std::function<void(const T&)> show;
    };
    // (`load` is a named value of the caller's: GCC 12 destroys a temporary passed by value to a
    // coroutine inside a co_await expression twice.)
    template <typename T>
    QCoro::Task<> refresh(const Load<T>& load)
    {
        const auto& cached = load.cached;
        const auto& fetch = load.fetch;
        const auto& show = load.show;
        QPointer<BrowseCubit> self(this);
        const quint64 ticket = ++m_generation;
        if (!m_shown) emitState({BrowseStatus::Loading, {}, false});
        const std::optional<T> seen = co_await cached();
        if (!self || !wanted(ticket) || !m_repository) co_return;
        if (seen) {
            show(*seen);
            m_shown = true;
            emitState({BrowseStatus::Loaded, {}, false});
        }
        const Result<T> answer = co_await fetch();
        if (!self || !wanted(ticket)) co_return;
        if (answer.isOk()) {
            show(answer.value());
            m_shown = true;
            emitState({BrowseStatus::Loaded, {}, false});
        } else {
            failed(answer.error());
        }
    }
    // A failure: what is shown stays when the server could not be reached; otherwise the
    // failure stands.
    void failed(const AppException& error);
    bool wanted(quint64 ticket) const { return !m_closed && ticket == m_generation; }
    quint64 ticket() const { return m_generation; }
    bool shown() const { return m_shown; }

    QPointer<CatalogueRepository> m_repository;

private:
    quint64 m_generation = 0;
    bool m_shown = false;
    bool m_closed = false;
};
