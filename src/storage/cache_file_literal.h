#pragma once

// A raw message source left in the cache file instead of in memory
// (PackedText's deferred form): most of a large cache's memory is its
// sources, and a source is read only when its message is opened, its source
// shown, or a save has to write it out.
//
// A restore leaves each source it keeps as read in the file it read; a save
// that writes the source into a new cache file moves it there, so the old
// file can go. The file stays open, so a file renamed over it or deleted
// changes nothing here. The literal read back must be the one left there
// (its check): a file edited in place since answers nothing.

#include "storage/written_file.h"
#include "text/packed_text.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <optional>

// Where a stored string literal lies: exactly its bytes, quotes included.
struct CacheFilePlace {
    std::shared_ptr<const FileRanges> file;
    qint64 offset = 0;
    qint64 length = 0;
    size_t check = 0;  // writtenBytesCheck of the literal's bytes
};

class CacheFileLiteral : public DeferredOctets {
public:
    // The literal at `place`, which reads as `octets` Latin-1 characters.
    CacheFileLiteral(CacheFilePlace place, qsizetype octets);

    qsizetype size() const override { return octets_; }
    std::optional<QByteArray> read() const override;

    // Appends the literal as jsontext::appendLatin1String writes its text:
    // copied when it is in that form already. False when it cannot be read back.
    bool appendTo(QByteArray &out) const;
    // The literal now lies (also) at `place`, where a save wrote it.
    void moveTo(CacheFilePlace place) const;

private:
    std::optional<QByteArray> readLiteral() const;
    std::optional<QByteArray> decode(const QByteArray &literal) const;

    qsizetype octets_;
    mutable std::mutex mutex_;
    mutable CacheFilePlace place_;
};

// The packed octets `text`, read from the literal at `place`, left there.
PackedText deferToCacheFile(const PackedText &text, const CacheFilePlace &place);

// Thrown while encoding a message whose deferred source cannot be read back:
// the save that encodes it must fail rather than write the message without it.
struct UnreadableDeferredText {};
