/*
 * Answers cache requests without touching the disk: writes and the writability checks report
 * false, the asynchronous read gives nullopt, and no unreadable file is kept. The coroutines
 * finish without awaiting anything. Saving directory access reports true and restoring hands back
 * the directory it was given, so neither remembers state between calls.
 */
#include "records/cache_file.h"

QString accountMessageCacheFile(const QString &directory) { return directory + QLatin1Char('/') + cacheFileName; }
QCoro::Task<bool> writeAccountMessageCacheToDirectory(std::optional<QString>, QByteArray) { co_return false; }
QCoro::Task<std::optional<QByteArray>> readAccountMessageCacheFromDirectory(std::optional<QString>, std::chrono::milliseconds) { co_return std::nullopt; }
QCoro::Task<bool> isCacheDirectoryWritable(QString) { co_return false; }
QCoro::Task<bool> saveCacheDirectoryAccess(QString) { co_return true; }
QCoro::Task<std::optional<QString>> restoreCacheDirectoryAccess(std::optional<QString> d) { co_return d; }
namespace cachefile {
WriteOutcome writeCacheFile(const QString &, const QByteArrayList &, const PieceWriter &) { return {}; }
ReadOutcome readCacheFile(const QString &) { return {}; }
std::optional<QString> keepUnreadableCacheFile(const QString &) { return std::nullopt; }
bool probeDirectoryWritable(const QString &, QString &) { return false; }
}
