#pragma once

#include <QCoro/QCoroTask>

// Runs a coroutine to completion on the current thread's event loop and
// returns its result; for tests only.
template <typename T>
T runTask(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
