#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <optional>
#include <utility>

// A one-shot value that a coroutine waits for with `co_await latch.wait()`. The first `set` wins and
// later ones are ignored, so a reply, an error and a timeout can all race to it safely. The
// waiting coroutine resumes on a later turn of the event loop, and never once `context` is gone.
template <typename T>
class Latch {
public:
    explicit Latch(QObject* context) : m_context(context) { }
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    bool isSet() const { return m_value.has_value(); }

    void set(T value)
    {
        if (m_value) return;
        m_value = std::move(value);
        if (auto waiter = std::exchange(m_waiter, {}); waiter && m_context)
            QTimer::singleShot(0, m_context.data(), [waiter] { waiter.resume(); });
    }

    // `co_await latch.wait()`: the value, once set.
    auto wait()
    {
        struct Awaiter {
            Latch* latch;
            bool await_ready() const noexcept { return latch->m_value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { latch->m_waiter = waiter; }
            T await_resume() { return *latch->m_value; }
        };
        return Awaiter{this};
    }

private:
    QPointer<QObject> m_context;
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiter;
};
