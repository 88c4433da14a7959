#pragma once

// The message cache file "tavrimail-cache.json" in the directory the user chose:
// written through a private temporary file that is flushed and renamed over the
// old one, read with a time limit, and the writability probe used before a
// directory is accepted. Nothing here fails outward: operations answer false or
// nothing and write one diagnostic line.

#include "storage/written_file.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

inline constexpr std::chrono::milliseconds defaultCacheReadLimit{5000};

inline const QString cacheFileName = QStringLiteral("tavrimail-cache.json");

// The cache file's path inside `directory` (joined as given, not normalised).
QString accountMessageCacheFile(const QString &directory);

// Writes `utf8Text` as the cache file of `directory`; true when the file now
// holds it. Absent or blank directory: false without touching the disk.
QCoro::Task<bool> writeAccountMessageCacheToDirectory(std::optional<QString> directory,
                                                      QByteArray utf8Text);

// The cache file's content (validated UTF-8), or nothing when there is no
// directory, no file, a read error, invalid UTF-8, or the read took longer than
// `limit`.
QCoro::Task<std::optional<QByteArray>> readAccountMessageCacheFromDirectory(
    std::optional<QString> directory, std::chrono::milliseconds limit = defaultCacheReadLimit);

QCoro::Task<bool> isCacheDirectoryWritable(QString directory);

// Folder-permission hooks: nothing to record on this platform.
QCoro::Task<bool> saveCacheDirectoryAccess(QString directory);
QCoro::Task<std::optional<QString>> restoreCacheDirectoryAccess(std::optional<QString> directory);

namespace cachefile {

// The blocking forms behind the tasks above, for worker threads.

// How a write puts bytes into the temporary file; replaceable in tests to
// simulate a full disk. Answers false (and sets `error`) on failure.
using PieceWriter = std::function<bool(int fd, QByteArrayView piece, QString &error)>;

struct WriteOutcome {
    bool written = false;
    QString error;  // empty when written
};

// Writes the concatenation of `pieces` as the cache file of the trimmed
// `directory`: private temporary file (owner read/write only), fsync, rename
// over the old file, fsync of the directory. A failed write removes its own
// temporary file and leaves the old cache file untouched.
WriteOutcome writeCacheFile(const QString &directory, const QByteArrayList &pieces,
                            const PieceWriter &writer = {});

// The same write made piece by piece, so that the text never has to be held
// whole: small pieces gather in a bounded buffer, and bytes of a file written
// earlier are copied across through it. After the first failure every call
// does nothing, and commit answers the error.
class CacheFileWriter {
public:
    CacheFileWriter(const QString &directory, PieceWriter writer = {});
    ~CacheFileWriter();  // removes the temporary file unless committed
    CacheFileWriter(const CacheFileWriter &) = delete;
    CacheFileWriter &operator=(const CacheFileWriter &) = delete;

    bool failed() const { return failed_; }
    // Bytes appended so far: where the next piece starts in the file.
    qint64 position() const { return position_; }

    void append(QByteArrayView bytes);
    // Written at once as a piece of its own (through the writer), not gathered.
    void appendPiece(QByteArrayView bytes);
    // Appends the bytes of `span` when they are still the ones written there;
    // false, with nothing appended, when they are not.
    bool appendCopy(const WrittenSpan &span);

    // Flushes, syncs and renames the file over the cache file. On success
    // the new cache file stays open as `written()`.
    WriteOutcome commit();
    const std::shared_ptr<const WrittenFile> &written() const { return written_; }

private:
    bool flush();
    bool put(QByteArrayView bytes);
    void fail(const QString &error);

    QString directory_;
    QString target_;
    QString temporary_;
    PieceWriter writer_;
    int fd_ = -1;
    bool failed_ = false;
    QString error_;
    qint64 position_ = 0;
    QByteArray buffer_;
    std::shared_ptr<const WrittenFile> written_;
};

// The cache file, open, with its content brought into the system's memory,
// for a parser that reads it a window at a time (CacheFileWindow): neither a
// buffer as large as the file (fresh memory, cleared page by page) nor a
// mapping (on machines whose page tables are filled lazily, the first touch
// of every mapped page) is paid for; copying a window's bytes costs less.
class OpenedCacheFile : public FileRanges {
public:
    OpenedCacheFile(int fd, qint64 size) : fd_(fd), size_(size) {}
    ~OpenedCacheFile() override;
    OpenedCacheFile(const OpenedCacheFile &) = delete;
    OpenedCacheFile &operator=(const OpenedCacheFile &) = delete;

    qint64 size() const { return size_; }
    // Exactly `length` bytes from `offset`; false on a read error or when the
    // file holds fewer.
    bool readAt(qint64 offset, char *into, qint64 length) const;
    bool read(qint64 offset, char *into, qint64 length) const override { return readAt(offset, into, length); }

private:
    int fd_;
    qint64 size_;
};

struct ReadOutcome {
    enum class Kind { noFile, text, failed } kind = Kind::noFile;
    QByteArray text;
    // Instead of `text`, from openCacheFile.
    std::shared_ptr<const OpenedCacheFile> opened;
    QString error;
};
// Whether the read checks the text as UTF-8 itself, or leaves that to a
// parser that checks every string it decodes (saving a pass over the file).
enum class Utf8Check { onRead, byParser };
// `progressed`, when given, is called after every chunk read (a large file on
// a slow disk is then told from a read that hangs).
ReadOutcome readCacheFile(const QString &directory, Utf8Check check = Utf8Check::onRead,
                          const std::function<void()> &progressed = {});
// The same for a parser that checks the UTF-8 itself and reads a regular
// file a window at a time (outcome.opened) instead of from memory. The file
// is brought into the system's memory here, chunk by chunk (each chunk is
// progress, and a failing disk shows as an error now rather than in the
// middle of the parse). A file that cannot be opened so is read as
// readCacheFile does, which also tells its errors.
ReadOutcome openCacheFile(const QString &directory, const std::function<void()> &progressed = {});

// Renames an unreadable cache file aside (".unreadable-" and a timestamp)
// so that the next write cannot destroy it. Answers the new path, or nothing.
std::optional<QString> keepUnreadableCacheFile(const QString &directory);

bool probeDirectoryWritable(const QString &directory, QString &error);

} // namespace cachefile
