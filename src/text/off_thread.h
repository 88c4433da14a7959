#pragma once

// Running blocking work away from the user-interface thread and awaiting its
// result there. The runners differ only in who owns the thread, which is the
// policy each caller needs:
//
//   runDetached  a thread of its own that nobody waits for: a call that may
//                hang (a dead network drive, a stuck credential store) then
//                costs one idle thread, never a hung caller.
//   runJoined    a thread of its own, joined on the calling thread before the
//                result is published: the thread's own state (thread-locals
//                of the TLS library included) is gone by then and no thread
//                outlives the operation. For network conversations.
//   runPooled    Qt's global thread pool: short file work that always ends
//                (saving or opening attachments), without a thread per call.
//
// Each hands back a QFuture that a coroutine can co_await, or pass to
// awaitResult for a time limit.

#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace offthread {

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

template <typename Work>
auto runJoined(Work work) -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    struct Run {
        std::thread thread;
        std::optional<Result> result;
        QPromise<Result> promise;
    };
    auto run = std::make_shared<Run>();
    QFuture<Result> future = run->promise.future();
    run->promise.start();
    auto *receiver = new QObject;  // lives on the calling thread
    run->thread = std::thread([run, receiver, work = std::move(work)]() mutable {
        run->result.emplace(work());
        QMetaObject::invokeMethod(
            receiver,
            [run, receiver] {
                run->thread.join();
                run->promise.addResult(std::move(*run->result));
                run->promise.finish();
                receiver->deleteLater();
            },
            Qt::QueuedConnection);
    });
    return future;
}

template <typename Work>
auto runPooled(Work work) -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    static_assert(!std::is_void_v<Result>, "return a value the caller can inspect");
    // QThreadPool wants a copyable callable; QPromise is move-only.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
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
