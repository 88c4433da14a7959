#pragma once

// Fetches one small file over HTTPS with certificate validation, a size cap
// and a time limit; never follows a redirect to plain HTTP. QtHttpsFetcher
// is the real one; tests use fakes.

#include <QByteArray>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class HttpsFetcher {
public:
    virtual ~HttpsFetcher() = default;
    // The body of a 200 answer of at most `maxBytes`; none on any failure,
    // a larger body or when `limit` passes.
    virtual QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, qint64 maxBytes,
                                                          std::chrono::milliseconds limit) = 0;
};
