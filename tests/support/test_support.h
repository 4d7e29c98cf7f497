#pragma once

#include <QCoroTask>
#include <QTest>

#include <optional>

namespace test_support_detail {
template <typename T>
QCoro::Task<> store(QCoro::Task<T> task, std::optional<T>& out)
{
    out.emplace(co_await task);
}
} // namespace test_support_detail

// Runs a coroutine to completion on the test's event loop and returns its value (which need
// not be default-constructible, as Result<T> is not).
template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> out;
    QCoro::waitFor(test_support_detail::store(std::move(task), out));
    return std::move(*out);
}
inline void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }
