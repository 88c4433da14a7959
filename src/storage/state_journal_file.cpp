/*
 * Frames journal records, checks them when they are read back, and writes them so that they
 * survive a crash. Writing goes from frame through writeAll to a sync, and only then is success
 * reported; reading goes from readJournalBytes to readFrames, which stops at the first frame that
 * fails a check. JournalWriter owns the file descriptor and tracks the file's size, starting
 * either from a newly renamed file (create) or from the valid part of an existing one (reopen).
 * Both sides rely on the same 12-byte frame head.
 */
#include "storage/state_journal_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace statejournal {

namespace {

constexpr char magic[4] = {'T', 'V', 'J', '1'};
// The magic is at offset 0, the length at 4 and the checksum at 8, both numbers little-endian. A
// 5-byte payload takes 17 bytes.
constexpr qsizetype frameHead = 12;  // magic, length, CRC-32
// A record longer than this is taken for damage, not for a record.
constexpr quint32 maxRecord = 1u << 30;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

void putLe32(char *at, quint32 v)
{
    // Lowest byte first whatever the machine's order: 300 (0x12c) is stored as 2c 01 00 00.
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xff);
}

quint32 getLe32(const char *at)
{
    quint32 v = 0;
    // The cast to quint8 comes first because a signed char of 0xff would otherwise widen to
    // 0xffffffff and spoil the higher bytes.
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(at[i])) << (8 * i);
    return v;
}

bool writeAll(int fd, const char *data, qint64 length, QString &error)
{
    // write may take only part of the data: if 4 of 10 bytes go out, the next turn writes 6 from
    // offset 4.
    while (length > 0) {
        const ssize_t put = ::write(fd, data, size_t(length));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk, which also keeps the
        // loop from spinning.
        if (put <= 0) {
            error = systemError(put < 0 ? errno : ENOSPC);
            return false;
        }
        data += put;
        length -= put;
    }
    return true;
}

// A rename or unlink is a change to the directory, so the directory needs its own fsync to outlast
// a power loss. This is best effort: failures are not reported.
void syncDirectoryOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Seconds are widened to 64 bits before multiplying; 3 s and 5 ns become 3000000005.
    return FileIdentity{qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size),
                        qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

quint32 crc32(QByteArrayView bytes)
{
    // The table is built once, on first use, from the reflected CRC-32 polynomial.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starts from all ones and inverts at the end, as standard CRC-32 does: "123456789" gives
    // 0xcbf43926 and empty input gives 0.
    quint32 c = 0xffffffffu;
    for (const char ch : bytes)
        c = table[(c ^ quint8(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

QByteArray frame(QByteArrayView payload)
{
    QByteArray out(frameHead, Qt::Uninitialized);
    std::memcpy(out.data(), magic, 4);
    putLe32(out.data() + 4, quint32(payload.size()));
    putLe32(out.data() + 8, crc32(payload));
    out.append(payload);
    return out;
}

ReadFrames readFrames(QByteArrayView bytes)
{
    ReadFrames read;
    qsizetype at = 0;
    while (bytes.size() - at >= frameHead) {
        const char *head = bytes.data() + at;
        if (std::memcmp(head, magic, 4) != 0)
            break;
        const quint32 length = getLe32(head + 4);
        // The loop condition keeps the remaining size from going negative. If 20 bytes remain and
        // the head claims 10, only 8 can follow it, so the record is torn and validLength stays at
        // its start.
        if (length > maxRecord || qsizetype(length) > bytes.size() - at - frameHead)
            break;
        const QByteArrayView payload = bytes.sliced(at + frameHead, length);
        if (crc32(payload) != getLe32(head + 8))
            break;
        // Copied, because the view points into the caller's bytes.
        read.payloads.append(payload.toByteArray());
        at += frameHead + length;
    }
    read.validLength = at;
    return read;
}

std::optional<QByteArray> readJournalBytes(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file gives an empty array, not nullopt; readFrames then finds no records in it.
    return file.readAll();
}

JournalWriter::~JournalWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<JournalWriter> JournalWriter::create(const QString &path, QByteArrayView header,
                                                     const QByteArrayList &records, QString &error)
{
    // The temporary file sits in the same directory because rename cannot cross file systems.
    const QString temporary = path + QStringLiteral(".%1.part").arg(QDateTime::currentMSecsSinceEpoch() * 1000);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray encoded = QFile::encodeName(temporary);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = QStringLiteral("cannot create %1: %2").arg(temporary, systemError(errno));
        return nullptr;
    }
    // Kept apart from the records because its length becomes headerSize_, which recordBytes
    // subtracts.
    const QByteArray framedHeader = frame(header);
    QByteArray framed = framedHeader;
    for (const QByteArray &record : records)
        framed.append(frame(record));
    bool ok = writeAll(fd, framed.constData(), framed.size(), error);
    // The contents must be on disk before the rename, or a crash could leave the journal's name on
    // an incomplete file.
    if (ok && ::fsync(fd) != 0) {
        error = systemError(errno);
        ok = false;
    }
    if (ok && ::rename(encoded.constData(), QFile::encodeName(path).constData()) != 0) {
        error = QStringLiteral("cannot rename to %1: %2").arg(path, systemError(errno));
        ok = false;
    }
    if (!ok) {
        ::close(fd);
        ::unlink(encoded.constData());
        return nullptr;
    }
    syncDirectoryOf(path);
    // Appends go through a descriptor of the renamed file.
    ::close(fd);
    const int appendFd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (appendFd < 0) {
        error = QStringLiteral("cannot open %1: %2").arg(path, systemError(errno));
        return nullptr;
    }
    // With a 60-byte header frame and a 100-byte record frame, size is 160 and recordBytes is 100,
    // so the first records count towards the fold limit.
    return std::unique_ptr<JournalWriter>(new JournalWriter(appendFd, framed.size(), framedHeader.size()));
}

qint64 JournalWriter::framedSize(qint64 payloadLength)
{
    return frameHead + payloadLength;
}

std::unique_ptr<JournalWriter> JournalWriter::reopen(const QString &path, qint64 validLength, qint64 headerLength,
                                                     QString &error)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("cannot open %1: %2").arg(path, systemError(errno));
        return nullptr;
    }
    struct stat st {};
    // The tail must go before anything is appended, since readFrames would stop at it and never
    // reach the new records. With O_APPEND the next write then lands at validLength.
    if (::fstat(fd, &st) != 0 || (st.st_size > validLength && ::ftruncate(fd, off_t(validLength)) != 0)
        || ::fsync(fd) != 0) {
        error = systemError(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<JournalWriter>(new JournalWriter(fd, validLength, headerLength));
}

bool JournalWriter::append(QByteArrayView payload, QString &error)
{
    if (broken_) {
        error = QStringLiteral("an earlier record could not be written whole");
        return false;
    }
    const QByteArray framed = frame(payload);
    // writeAll fills in its own error. An error still empty means fdatasync failed, so errno is
    // read then, provided the caller passed in an empty string.
    if (!writeAll(fd_, framed.constData(), framed.size(), error) || ::fdatasync(fd_) != 0) {
        if (error.isEmpty())
            error = systemError(errno);
        broken_ = true;
        return false;
    }
    // Only whole, synced records are counted.
    size_ += framed.size();
    return true;
}

bool removeJournal(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // A journal that does not exist counts as removed.
    if (::unlink(encoded.constData()) != 0 && errno != ENOENT)
        return false;
    syncDirectoryOf(path);
    return true;
}

} // namespace statejournal
