#pragma once

// Running blocking work (file and store access) away from the user-interface
// thread and awaiting its result there, optionally with a time limit.

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace offthread {

// Runs `work` on a thread of its own that nobody waits for: a call that hangs
// (a dead network drive) then costs one idle thread, never a hung caller.
template <typename Work>
auto runDetached(Work work) -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> future = promise->future();
    std::thread([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    }).detach();
    return future;
}

// The future's result, or nothing when it did not finish within `limit`
// (negative: no limit) or finished without a result. The future is left
// without its result.
template <typename T>
QCoro::Task<std::optional<T>> awaitResult(QFuture<T> future,
                                          std::chrono::milliseconds limit = std::chrono::milliseconds{-1})
{
    if (!future.isFinished()) {
        QFutureWatcher<T> watcher;
        watcher.setFuture(future);
        // The watcher reports through the event loop, so the wait below is in
        // place before a result could be announced.
        co_await qCoro(&watcher, &QFutureWatcherBase::finished, limit);
    }
    if (!future.isFinished() || future.isCanceled() || future.resultCount() == 0)
        co_return std::nullopt;
    // Moved out, not copied: the worker's promise may still hold the result
    // store for a moment, and a large result (the cache text) must end up
    // owned by the caller alone.
    co_return future.takeResult();
}

} // namespace offthread
