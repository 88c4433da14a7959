#pragma once

// A file this process wrote, kept open so that ranges of it can be read back
// after it was renamed, replaced or deleted, and the ranges themselves (spans)
// with a check of the bytes written there. A later save copies unchanged
// messages from such a span instead of keeping their encoded text in memory.
//
// Bytes are only handed out while they are still the ones written: every
// span's bytes must match the check taken when they were written. A file
// edited in place, truncated or damaged since (even within the clock tick of
// the write, where its size and times may not tell) answers false, and the
// caller encodes the message again.

#include <QByteArrayView>

#include <sys/types.h>

#include <memory>

// Reads exactly `length` bytes of `fd` at `offset` (retrying short reads and
// interruptions); false on any error or end of file first.
bool readFullyAt(int fd, qint64 offset, char *into, qint64 length);

// A file kept open whose ranges can be read back.
class FileRanges {
public:
    virtual ~FileRanges() = default;
    // Reads exactly `length` bytes at `offset`; false on any error or short read.
    virtual bool read(qint64 offset, char *into, qint64 length) const = 0;
};

class WrittenFile : public FileRanges {
public:
    // Takes over `fd` (open for reading).
    explicit WrittenFile(int fd);
    ~WrittenFile() override;
    WrittenFile(const WrittenFile &) = delete;
    WrittenFile &operator=(const WrittenFile &) = delete;

    bool read(qint64 offset, char *into, qint64 length) const override;

private:
    int fd_;
};

// The check kept for a span's bytes: a 64-bit hash, enough to tell bytes that
// changed from the ones written (it guards against accidents, not attackers,
// who could write the cache file with any content anyway).
size_t writtenBytesCheck(QByteArrayView bytes);

struct WrittenSpan {
    std::shared_ptr<const WrittenFile> file;
    qint64 offset = 0;
    qint64 length = 0;
    size_t check = 0;

    bool isNull() const { return !file; }
    // Reads the span's bytes into `into` (room for `length` bytes); false
    // when they cannot be read or are not the bytes written.
    bool readInto(char *into) const;
};
