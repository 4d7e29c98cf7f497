#pragma once

#include "util/shared_flight.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <utility>

// A one-shot value that a coroutine waits for with `co_await latch.wait()`. The first `set` wins and
// later ones are ignored, so a reply, an error and a timeout can all race to it safely. The
// waiting coroutine resumes on a later turn of the event loop with the value; when `context`
// goes away first, it resumes at once, with no value (and must not touch the context then).
template <typename T>
class Latch {
public:
    // The wait itself belongs to `context`: it ends when the context is destroyed.
    explicit Latch(QObject* context) : m_ended(new FlightLatch(context)) { }
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;
    ~Latch() { delete m_ended.data(); }

    bool isSet() const { return m_value.has_value(); }

    void set(T value)
    {
        if (m_value) return;
        m_value = std::move(value);
        if (FlightLatch* ended = m_ended) ended->release();
    }

    // `co_await latch.wait()`: the value once set, or nothing when the context went away first.
    QCoro::Task<std::optional<T>> wait()
    {
        if (m_value) co_return std::optional<T>(m_value); // a copy (QCoro 0.8 moves from an lvalue)
        const QPointer<FlightLatch> ended = m_ended;
        if (!ended) co_return std::nullopt;
        const bool landed = co_await ended->wait();
        if (!landed) co_return std::nullopt;
        co_return std::optional<T>(m_value); // a copy (QCoro 0.8 moves from an lvalue)
    }

private:
    QPointer<FlightLatch> m_ended; // a child of the context
    std::optional<T> m_value;
};
