#pragma once

#include <QCoroTask>
#include <QTest>

#include <optional>
#include <type_traits>

// Runs a coroutine to completion on the test's event loop and returns its value (also values
// without a default constructor, such as Result<T>).
template <typename T>
T await(QCoro::Task<T>&& task)
{
    if constexpr (std::is_default_constructible_v<T>) {
        return QCoro::waitFor(std::move(task));
    } else {
        auto wrap = [](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> { co_return co_await std::move(inner); };
        return *QCoro::waitFor(wrap(std::move(task)));
    }
}
inline void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }
