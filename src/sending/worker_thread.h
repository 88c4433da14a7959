#pragma once

// Runs a blocking job on a thread of its own and hands its result back as a
// QFuture, so a coroutine on the calling thread can co_await it without
// blocking. The result is published on the calling thread only after the
// worker has been joined, so the thread's own state (thread-locals of the TLS
// library included) is gone by then and no thread outlives the operation.

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPromise>

#include <memory>
#include <optional>
#include <thread>
#include <utility>

template <typename Job>
auto runOnWorkerThread(Job job) -> QFuture<decltype(job())>
{
    using Result = decltype(job());
    struct Run {
        std::thread thread;
        std::optional<Result> result;
        QPromise<Result> promise;
    };
    auto run = std::make_shared<Run>();
    QFuture<Result> future = run->promise.future();
    run->promise.start();
    auto *receiver = new QObject;  // lives on the calling thread
    run->thread = std::thread([run, receiver, job = std::move(job)]() mutable {
        run->result.emplace(job());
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
