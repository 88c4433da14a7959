#include "storage/cache_file.h"

#include "text/off_thread.h"
#include "text/utf8_check.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14; older kernels answer EINVAL
#endif

namespace {

// Microseconds since the epoch; distinct per call so that two writes in the
// same microsecond still get their own temporary names.
qint64 uniqueMicros()
{
    static std::atomic<qint64> last{0};
    const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    qint64 previous = last.load();
    qint64 next = std::max(now, previous + 1);
    while (!last.compare_exchange_weak(previous, next))
        next = std::max(now, previous + 1);
    return next;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

std::optional<QString> trimmedDirectory(const std::optional<QString> &directory)
{
    if (!directory)
        return std::nullopt;
    const QString trimmed = directory->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool ensureDirectory(const QString &directory, QString &error)
{
    const QFileInfo info(directory);
    if (info.isDir())
        return true;
    if (info.exists()) {
        error = QStringLiteral("%1 exists and is not a directory").arg(directory);
        return false;
    }
    if (!QDir().mkpath(directory)) {
        error = QStringLiteral("cannot create directory %1").arg(directory);
        return false;
    }
    return true;
}

bool writeAll(int fd, QByteArrayView piece, QString &error)
{
    const char *data = piece.data();
    qsizetype left = piece.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = systemError(errno);
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Makes a rename in `directory` survive a power cut.
void syncDirectory(const QString &directory)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A save killed half-way (crash, power cut, SIGKILL) leaves its temporary
// file, as large as the cache, behind for good. Once a later save succeeded,
// temporaries old enough that no live save can own them are removed.
constexpr qint64 abandonedTemporaryAgeSeconds = 3600;

void removeAbandonedTemporaries(const QString &target)
{
    const QFileInfo targetInfo(target);
    QDir directory = targetInfo.absoluteDir();
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-abandonedTemporaryAgeSeconds);
    const QFileInfoList temporaries = directory.entryInfoList(
        {targetInfo.fileName() + QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &temporary : temporaries) {
        if (temporary.lastModified().toUTC() < oldest)
            ::unlink(QFile::encodeName(temporary.absoluteFilePath()).constData());
    }
}

// Asks for the untouched buffer of a large read to be backed by huge pages
// where the system offers them: hundreds of megabytes in 4 KiB pages cost
// one page fault each, and on some machines those faults cost more than
// reading the file.
void preferHugePages(QByteArray &buffer)
{
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    if (buffer.size() < qsizetype(4 * hugePage))
        return;
    const auto from = (std::uintptr_t(buffer.data()) + hugePage - 1) & ~(hugePage - 1);
    const auto to = std::uintptr_t(buffer.data() + buffer.size()) & ~(hugePage - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

// The whole file, like QFile::readAll, reporting each chunk read.
QByteArray readInChunks(QFile &file, const std::function<void()> &progressed)
{
    constexpr qint64 chunk = 4 * 1024 * 1024;
    QByteArray text;
    text.resize(std::max<qint64>(file.size(), 0));  // (not initialised)
    preferHugePages(text);
    qint64 done = 0;
    for (;;) {
        qint64 got = 0;
        if (done < text.size()) {
            got = file.read(text.data() + done, std::min<qint64>(chunk, text.size() - done));
        } else {
            // Past the size reported at the start: the file grew meanwhile,
            // or it has no size (a pipe).
            QByteArray more(chunk, Qt::Uninitialized);
            got = file.read(more.data(), chunk);
            if (got > 0)
                text.append(more.constData(), got);
        }
        if (got <= 0)
            break;  // the end, or an error (file.error() tells)
        done += got;
        progressed();
    }
    text.truncate(done);
    return text;
}

void logWriteFailure(const QString &error)
{
    qWarning().noquote() << QStringLiteral("Tavri cache write failed: ") + error;
}

void logReadFailure(const QString &error)
{
    qWarning().noquote() << QStringLiteral("Tavri cache read failed: ") + error;
}

} // namespace

QString accountMessageCacheFile(const QString &directory)
{
    return directory + QLatin1Char('/') + cacheFileName;
}

namespace cachefile {

WriteOutcome writeCacheFile(const QString &directory, const QByteArrayList &pieces, const PieceWriter &writer)
{
    CacheFileWriter out(directory, writer);
    for (const QByteArray &piece : pieces)
        out.appendPiece(piece);
    return out.commit();
}

// Small pieces (separators, one encoded message) gather up to this much
// before they are written.
constexpr qsizetype gatherLimit = 1024 * 1024;

CacheFileWriter::CacheFileWriter(const QString &directory, PieceWriter writer)
    : directory_(directory.trimmed()), writer_(std::move(writer))
{
    if (directory_.isEmpty()) {
        fail(QStringLiteral("no cache directory"));
        return;
    }
    QString error;
    if (!ensureDirectory(directory_, error)) {
        fail(error);
        return;
    }
    target_ = accountMessageCacheFile(directory_);
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
        temporary_ = target_ + QLatin1Char('.') + QString::number(uniqueMicros()) + QStringLiteral(".part");
        // Owner-only from the first byte: the cache holds the user's mail.
        // Open for reading too: once renamed, the file is read back by the
        // next save (see written_file.h).
        fd_ = ::open(QFile::encodeName(temporary_).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const QString name = temporary_;
        temporary_.clear();  // not ours to remove
        fail(QStringLiteral("cannot create %1: %2").arg(name, systemError(errno)));
    }
}

CacheFileWriter::~CacheFileWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
    // A half-written temporary file is of no use to anyone; removing it keeps
    // a full disk from filling further with every retry.
    if (!temporary_.isEmpty())
        ::unlink(QFile::encodeName(temporary_).constData());
}

void CacheFileWriter::fail(const QString &error)
{
    if (failed_)
        return;
    failed_ = true;
    error_ = error.isEmpty() ? QStringLiteral("write failed") : error;
    buffer_ = QByteArray();
}

bool CacheFileWriter::put(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return true;
    QString error;
    const bool ok = writer_ ? writer_(fd_, bytes, error) : writeAll(fd_, bytes, error);
    if (!ok)
        fail(error);
    return ok;
}

bool CacheFileWriter::flush()
{
    if (failed_)
        return false;
    const bool ok = put(buffer_);
    if (ok)
        buffer_.resize(0);  // (keeps the buffer)
    return ok;
}

void CacheFileWriter::append(QByteArrayView bytes)
{
    if (failed_)
        return;
    if (buffer_.size() + bytes.size() > gatherLimit) {
        if (!flush())
            return;
        if (bytes.size() > gatherLimit) {
            if (put(bytes))
                position_ += bytes.size();
            return;
        }
    }
    if (buffer_.capacity() < gatherLimit)
        buffer_.reserve(gatherLimit);
    buffer_.append(bytes.data(), bytes.size());
    position_ += bytes.size();
}

void CacheFileWriter::appendPiece(QByteArrayView bytes)
{
    if (!flush())
        return;
    if (put(bytes))
        position_ += bytes.size();
}

bool CacheFileWriter::appendCopy(const WrittenSpan &span)
{
    if (failed_)
        return true;  // nothing more is written anyway
    if (buffer_.size() + span.length > gatherLimit && !flush())
        return true;
    // Read straight into the buffer (a long span grows it for once).
    if (buffer_.capacity() < gatherLimit)
        buffer_.reserve(gatherLimit);
    const qsizetype at = buffer_.size();
    buffer_.resize(at + span.length);
    if (!span.readInto(buffer_.data() + at)) {
        buffer_.resize(at);
        return false;
    }
    position_ += span.length;
    return true;
}

WriteOutcome CacheFileWriter::commit()
{
    WriteOutcome outcome;
    flush();
    if (!failed_ && ::fsync(fd_) != 0)
        fail(systemError(errno));
    if (failed_) {
        outcome.error = error_;
        return outcome;
    }
    // A second descriptor stays open for reading; closing the first reports
    // errors that some file systems give only at close.
    const int kept = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    const int closed = ::close(fd_);
    fd_ = kept;
    if (closed != 0)
        fail(systemError(errno));
    else if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0)
        fail(QStringLiteral("cannot rename to %1: %2").arg(target_, systemError(errno)));
    if (failed_) {
        outcome.error = error_;
        return outcome;
    }
    temporary_.clear();  // it is the cache file now
    syncDirectory(directory_);
    removeAbandonedTemporaries(target_);
    if (fd_ >= 0) {
        written_ = std::make_shared<const WrittenFile>(fd_);
        fd_ = -1;
    }
    outcome.written = true;
    return outcome;
}

ReadOutcome readCacheFile(const QString &directoryIn, Utf8Check check, const std::function<void()> &progressed)
{
    ReadOutcome outcome;
    const QString directory = directoryIn.trimmed();
    if (directory.isEmpty())
        return outcome;
    const QString path = accountMessageCacheFile(directory);
    QFile file(path);
    if (!QFileInfo::exists(path))
        return outcome;
    outcome.kind = ReadOutcome::Kind::failed;
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.error = file.errorString();
        return outcome;
    }
    QByteArray text = progressed ? readInChunks(file, progressed) : file.readAll();
    if (file.error() != QFileDevice::NoError) {
        outcome.error = file.errorString();
        return outcome;
    }
    if (check == Utf8Check::onRead && !isValidUtf8Text(text)) {
        outcome.error = QStringLiteral("%1 is not valid UTF-8").arg(path);
        return outcome;
    }
    outcome.kind = ReadOutcome::Kind::text;
    outcome.text = std::move(text);
    return outcome;
}

OpenedCacheFile::~OpenedCacheFile()
{
    ::close(fd_);
}

bool OpenedCacheFile::readAt(qint64 offset, char *into, qint64 length) const
{
    return readFullyAt(fd_, offset, into, length);
}

ReadOutcome openCacheFile(const QString &directoryIn, const std::function<void()> &progressed)
{
    const QString directory = directoryIn.trimmed();
    const auto readInstead = [&] { return readCacheFile(directory, Utf8Check::byParser, progressed); };
    if (directory.isEmpty())
        return {};
    const int fd = ::open(QFile::encodeName(accountMessageCacheFile(directory)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return readInstead();  // no file, or one that the read reports on
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        ::close(fd);
        return readInstead();
    }
    auto opened = std::make_shared<const OpenedCacheFile>(fd, qint64(info.st_size));
    // Each chunk is mapped, filled and let go: the pages stay in the system's
    // file cache for the windows to copy, and this process keeps none of
    // them. (A system without this kind of filling, or any failure: read.)
    constexpr qint64 chunk = 4 * 1024 * 1024;
    for (qint64 at = 0; at < info.st_size; at += chunk) {
        const auto length = size_t(std::min<qint64>(chunk, info.st_size - at));
        void *mapping = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, off_t(at));
        if (mapping == MAP_FAILED)
            return readInstead();
        const bool filled = ::madvise(mapping, length, MADV_POPULATE_READ) == 0;
        ::munmap(mapping, length);
        if (!filled)
            return readInstead();
        if (progressed)
            progressed();
    }
    ReadOutcome outcome;
    outcome.kind = ReadOutcome::Kind::text;
    outcome.opened = std::move(opened);
    return outcome;
}

std::optional<QString> keepUnreadableCacheFile(const QString &directoryIn)
{
    const QString directory = directoryIn.trimmed();
    const QString path = accountMessageCacheFile(directory);
    if (directory.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    const QString kept = path + QStringLiteral(".unreadable-") + QString::number(uniqueMicros());
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0)
        return std::nullopt;
    return kept;
}

bool probeDirectoryWritable(const QString &directoryIn, QString &error)
{
    const QString directory = directoryIn.trimmed();
    if (directory.isEmpty()) {
        error = QStringLiteral("no directory");
        return false;
    }
    if (!ensureDirectory(directory, error))
        return false;
    const QString probe = directory + QStringLiteral("/.tavrimail-") + QString::number(uniqueMicros())
                          + QStringLiteral(".tmp");
    bool ok = false;
    const int fd = ::open(QFile::encodeName(probe).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = QStringLiteral("cannot create %1: %2").arg(probe, systemError(errno));
    } else {
        ok = writeAll(fd, "cache-test", error);
        if (ok && ::fsync(fd) != 0) {
            error = systemError(errno);
            ok = false;
        }
        ::close(fd);
    }
    ::unlink(QFile::encodeName(probe).constData());
    return ok;
}

} // namespace cachefile

QCoro::Task<bool> writeAccountMessageCacheToDirectory(std::optional<QString> directory, QByteArray utf8Text)
{
    std::optional<QString> dir = trimmedDirectory(directory);
    if (!dir)
        co_return false;
    // Futures and lambdas are made in statements of their own: GCC 12
    // destroys temporaries of a co_await full-expression twice.
    QFuture<cachefile::WriteOutcome> future = offthread::runDetached(
        [dir = *dir, text = std::move(utf8Text)] { return cachefile::writeCacheFile(dir, {text}); });
    std::optional<cachefile::WriteOutcome> outcome = co_await offthread::awaitResult(std::move(future));
    if (!outcome || !outcome->written) {
        logWriteFailure(outcome ? outcome->error : QStringLiteral("write did not finish"));
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> readAccountMessageCacheFromDirectory(std::optional<QString> directory,
                                                                         std::chrono::milliseconds limit)
{
    std::optional<QString> dir = trimmedDirectory(directory);
    if (!dir)
        co_return std::nullopt;
    QFuture<cachefile::ReadOutcome> future =
        offthread::runDetached([dir = *dir] { return cachefile::readCacheFile(dir); });
    std::optional<cachefile::ReadOutcome> outcome = co_await offthread::awaitResult(std::move(future), limit);
    if (!outcome) {
        logReadFailure(QStringLiteral("no answer within %1 ms").arg(limit.count()));
        co_return std::nullopt;
    }
    switch (outcome->kind) {
    case cachefile::ReadOutcome::Kind::noFile:
        co_return std::nullopt;
    case cachefile::ReadOutcome::Kind::failed:
        logReadFailure(outcome->error);
        co_return std::nullopt;
    case cachefile::ReadOutcome::Kind::text:
        break;
    }
    co_return outcome->text;
}

QCoro::Task<bool> isCacheDirectoryWritable(QString directory)
{
    const QString dir = directory.trimmed();
    if (dir.isEmpty())
        co_return false;
    struct Probe {
        bool ok = false;
        QString error;
    };
    QFuture<Probe> future = offthread::runDetached([dir] {
        Probe p;
        p.ok = cachefile::probeDirectoryWritable(dir, p.error);
        return p;
    });
    std::optional<Probe> probe = co_await offthread::awaitResult(std::move(future));
    if (!probe || !probe->ok) {
        qWarning().noquote() << QStringLiteral("TAVRIMAIL cache directory validation failed: ")
                                    + (probe ? probe->error : QStringLiteral("no answer"));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> saveCacheDirectoryAccess(QString)
{
    co_return true;
}

QCoro::Task<std::optional<QString>> restoreCacheDirectoryAccess(std::optional<QString> directory)
{
    co_return trimmedDirectory(directory);
}
