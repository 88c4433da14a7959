#pragma once

// Runs a blocking job on a thread of its own and hands its result back as a
// QFuture, so a coroutine on the UI thread can co_await it without blocking.

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <memory>
#include <utility>

template <typename Job>
auto runOnWorkerThread(Job job) -> QFuture<decltype(job())>
{
    using Result = decltype(job());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThread *thread = QThread::create([promise, job = std::move(job)]() mutable {
        promise->addResult(job());
        promise->finish();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return future;
}
