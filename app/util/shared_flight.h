#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Ends a wait once, in one of two ways: released (what the waiters wait for has happened) or
// abandoned (it never will: its owner is gone). A coroutine waits with `co_await latch.wait()`,
// which is true once released and false once abandoned. Released waiters resume on a later turn
// of the event loop, after the code that released them has run on (as a queued signal would).
// Abandoned ones resume at once, inside the call, so a wait ends with its owner even when no
// event loop turns again (a program that quits with requests in flight); so do released ones
// still waiting for their turn when the latch is destroyed. A latch destroyed with waiters
// abandons them: give it to the object whose end makes the wait pointless (as a child, or
// abandon it from that object's destructor) and no coroutine is ever left suspended on it.
class FlightLatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FlightLatch() override
    {
        end(true);
        resumeEnded();
    }

    bool done() const { return m_done; }
    bool abandoned() const { return m_abandoned; }
    void release() { end(false); }
    void abandon() { end(true); }

    // `co_await latch.wait()`: true when released, false when abandoned.
    auto wait()
    {
        struct Awaiter {
            QPointer<FlightLatch> latch;
            std::optional<bool> landed; // set when the wait ends while suspended
            bool suspended = false;
            Awaiter(FlightLatch* l) : latch(l) { }
            Awaiter(Awaiter&& other) noexcept : latch(other.latch) { } // (before it waits)
            Awaiter& operator=(Awaiter&&) = delete;
            // A frame destroyed while it waits (not resumed) leaves the latch's lists.
            ~Awaiter()
            {
                if (!suspended || !latch) return;
                const auto mine = [this](const Waiter& w) { return w.landed == &landed; };
                latch->m_waiters.removeIf(mine);
                latch->m_ended.removeIf(mine);
            }
            bool await_ready() const noexcept { return !latch || latch->m_done; }
            void await_suspend(std::coroutine_handle<> waiter)
            {
                suspended = true;
                latch->m_waiters.append(Waiter{waiter, &landed});
            }
            bool await_resume() const noexcept
            {
                if (landed) return *landed;
                return latch && !latch->m_abandoned;
            }
        };
        return Awaiter(this);
    }

Q_SIGNALS:
    // The wait has ended, released or abandoned.
    void released();

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        std::optional<bool>* landed;
    };

    void end(bool abandoned)
    {
        if (m_done) return;
        m_done = true;
        m_abandoned = abandoned;
        // Every waiter learns the outcome before the first one runs: a resumed coroutine may end
        // this latch's life.
        for (const Waiter& w : m_waiters) *w.landed = !abandoned;
        m_ended += std::exchange(m_waiters, {});
        Q_EMIT released();
        if (abandoned) resumeEnded();
        else if (!m_ended.isEmpty()) QMetaObject::invokeMethod(this, &FlightLatch::resumeEnded, Qt::QueuedConnection);
    }

    void resumeEnded()
    {
        const QList<Waiter> waiters = std::exchange(m_ended, {});
        for (const Waiter& w : waiters) w.handle.resume();
    }

    bool m_done = false;
    bool m_abandoned = false;
    QList<Waiter> m_waiters;
    QList<Waiter> m_ended; // released, to resume on the next turn of the event loop
};

// Overlapping requests for the same key share one run of the work: the first caller starts it,
// later callers wait for it, and every caller gets the same result (or the same exception).
template <typename Key, typename T>
class SharedFlights {
public:
    // `work` is taken by value: it lives in this coroutine's frame until the work is done.
    QCoro::Task<T> run(Key key, std::function<QCoro::Task<T>()> work)
    {
        // The table is shared with the running flights, so a flight may land after its owner
        // is gone.
        const std::shared_ptr<Table> flights = m_flights;
        if (auto it = flights->constFind(key); it != flights->constEnd()) {
            std::shared_ptr<Flight> flight = *it;
            // (The flight is held here, so its latch is only ever released.)
            co_await flight->latch.wait();
            if (flight->error) std::rethrow_exception(flight->error);
            co_return T(*flight->value); // a copy: QCoro 0.8 moves from an lvalue given to co_return
        }
        auto flight = std::make_shared<Flight>();
        flights->insert(key, flight);
        try {
            flight->value = co_await work();
        } catch (...) {
            flight->error = std::current_exception();
        }
        flights->remove(key);
        flight->latch.release();
        if (flight->error) std::rethrow_exception(flight->error);
        co_return T(*flight->value);
    }

    bool isRunning(const Key& key) const { return m_flights->contains(key); }

private:
    struct Flight {
        FlightLatch latch;
        std::optional<T> value;
        std::exception_ptr error;
    };
    using Table = QHash<Key, std::shared_ptr<Flight>>;
    std::shared_ptr<Table> m_flights = std::make_shared<Table>();
};
