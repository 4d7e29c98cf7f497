#pragma once

#include <QHash>
#include <QObject>

#include <QCoroSignal>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Signals once, when a shared flight has landed.
class FlightLatch : public QObject {
    Q_OBJECT
public:
    bool done() const { return m_done; }
    void release()
    {
        m_done = true;
        Q_EMIT released();
    }
Q_SIGNALS:
    void released();

private:
    bool m_done = false;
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
            if (!flight->latch.done()) co_await qCoro(&flight->latch, &FlightLatch::released);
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
