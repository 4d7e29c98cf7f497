#pragma once

#include <QCoroTask>
#include <QTest>

#include <optional>
#include <type_traits>

// Runs a coroutine to completion on the test's event loop and returns its value.
// Values that cannot be default-constructed (such as Result<T>) travel through an optional.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    if constexpr (std::is_default_constructible_v<T>) {
        return QCoro::waitFor(std::move(task));
    } else {
        auto wrapped = [](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> { co_return co_await std::move(inner); };
        return *QCoro::waitFor(wrapped(std::move(task)));
    }
}
inline void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }
