#pragma once

#include <QCoroTask>
#include <QTest>

#include <exception>
#include <optional>

// Runs a coroutine to completion on the test's event loop and returns its value. An exception
// thrown by the coroutine is thrown again here (QCoro::waitFor alone would wait forever), and
// values that cannot be default-constructed (such as Result<T>) are fine.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    auto wrapped = [](QCoro::Task<T> inner, std::exception_ptr& failure) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            failure = std::current_exception();
            co_return std::nullopt;
        }
    };
    std::optional<T> value = QCoro::waitFor(wrapped(std::move(task), error));
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<>&& task)
{
    std::exception_ptr error;
    auto wrapped = [](QCoro::Task<> inner, std::exception_ptr& failure) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(wrapped(std::move(task), error));
    if (error) std::rethrow_exception(error);
}
