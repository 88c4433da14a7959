#pragma once

// A raw message source left in the cache file it was restored from instead
// of in memory (PackedText's deferred form): most of a large cache's memory
// is its sources, and a source is read only when its message is opened, its
// source shown, or a save has to write it out again.
//
// The file stays open, so a later save that renames a new cache file over it
// changes nothing here. The octets read back must be the ones seen at the
// restore (their check): a file edited in place since answers nothing.

#include "storage/cache_file.h"
#include "text/packed_text.h"

#include <QByteArray>

#include <memory>
#include <optional>

class CacheFileLiteral : public DeferredOctets {
public:
    // The JSON string literal at [offset, offset + length) of `file` (white
    // space before it allowed), which decoded to `octets` octets with the
    // check `check` (writtenBytesCheck of the octets).
    CacheFileLiteral(std::shared_ptr<const cachefile::OpenedCacheFile> file, qint64 offset, qint64 length,
                     qsizetype octets, size_t check);

    qsizetype size() const override { return octets_; }
    std::optional<QByteArray> read() const override;

private:
    std::shared_ptr<const cachefile::OpenedCacheFile> file_;
    qint64 offset_;
    qint64 length_;
    qsizetype octets_;
    size_t check_;
};

// Where a stored literal lies in the cache file being read.
struct CacheFilePlace {
    std::shared_ptr<const cachefile::OpenedCacheFile> file;
    qint64 offset = 0;
    qint64 length = 0;
};

// A text that can stay in the cache file: the octets `text` (packed, as read
// from `place`), deferred to the file.
PackedText deferToCacheFile(const PackedText &text, const CacheFilePlace &place);

// Thrown while encoding a message whose deferred source cannot be read back:
// the save that encodes it must fail rather than write the message without it.
struct UnreadableDeferredText {};
