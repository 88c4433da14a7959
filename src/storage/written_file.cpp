#include "storage/written_file.h"

#include <QHashFunctions>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

WrittenFile::WrittenFile(int fd) : fd_(fd)
{
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0) {
        size_ = info.st_size;
        modifiedNs_ = nanoseconds(info.st_mtim);
    } else if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

WrittenFile::~WrittenFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool WrittenFile::unchanged() const
{
    struct stat info {};
    return fd_ >= 0 && ::fstat(fd_, &info) == 0 && info.st_size == size_ && nanoseconds(info.st_mtim) == modifiedNs_;
}

bool WrittenFile::read(qint64 offset, char *into, qint64 length) const
{
    if (fd_ < 0 || offset < 0 || length < 0 || offset + length > size_)
        return false;
    while (length > 0) {
        const ssize_t got = ::pread(fd_, into, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        offset += got;
        length -= got;
    }
    return true;
}

size_t writtenBytesCheck(QByteArrayView bytes)
{
    // A fixed non-zero seed: Qt then uses its AES-based hash where the
    // processor has one, many times faster than the keyed fallback.
    constexpr size_t seed = size_t(0x9e3779b97f4a7c15ULL);
    return qHashBits(bytes.data(), size_t(bytes.size()), seed);
}

bool WrittenSpan::readInto(char *into) const
{
    return file && file->unchanged() && file->read(offset, into, length)
           && writtenBytesCheck(QByteArrayView(into, length)) == check;
}
