#pragma once

#include <QCoroTask>
#include <QTest>

// Runs a coroutine to completion on the test's event loop and returns its value.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }
