#pragma once

// Runs blocking file work on Qt's global thread pool and hands back a QFuture
// that a coroutine on the UI thread can co_await (QCoro), so big attachments
// never freeze the interface.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

template <typename Work>
auto runInBackground(Work work) -> QFuture<std::invoke_result_t<Work>>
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
