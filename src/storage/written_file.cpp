#include "storage/written_file.h"

#include <QHashFunctions>

#include <cerrno>

#include <unistd.h>

WrittenFile::WrittenFile(int fd) : fd_(fd) {}

WrittenFile::~WrittenFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool readFullyAt(int fd, qint64 offset, char *into, qint64 length)
{
    if (fd < 0 || offset < 0 || length < 0)
        return false;
    while (length > 0) {
        const ssize_t got = ::pread(fd, into, size_t(length), off_t(offset));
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

bool WrittenFile::read(qint64 offset, char *into, qint64 length) const
{
    return readFullyAt(fd_, offset, into, length);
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
    // (No look at the file's size or times first: the check of the bytes
    // decides, and one system call less per message counts over a whole cache.)
    return file && file->read(offset, into, length) && writtenBytesCheck(QByteArrayView(into, length)) == check;
}
