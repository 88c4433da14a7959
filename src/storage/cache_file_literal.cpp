#include "storage/cache_file_literal.h"

#include "storage/written_file.h"
#include "text/json_text.h"

CacheFileLiteral::CacheFileLiteral(std::shared_ptr<const cachefile::OpenedCacheFile> file, qint64 offset,
                                   qint64 length, qsizetype octets, size_t check)
    : file_(std::move(file)), offset_(offset), length_(length), octets_(octets), check_(check)
{
}

std::optional<QByteArray> CacheFileLiteral::read() const
{
    QByteArray literal(length_, Qt::Uninitialized);
    if (!file_ || !file_->readAt(offset_, literal.data(), length_))
        return std::nullopt;
    jsontext::Reader reader(literal);
    const std::optional<PackedText> text = reader.readPackedString();
    if (!text || !text->isPacked() || !reader.atEnd())
        return std::nullopt;
    std::optional<QByteArray> octets = text->readOctets();
    if (!octets || octets->size() != octets_ || writtenBytesCheck(*octets) != check_)
        return std::nullopt;
    return octets;
}

PackedText deferToCacheFile(const PackedText &text, const CacheFilePlace &place)
{
    if (!text.isPacked() || text.isDeferred() || text.isEmpty() || !place.file)
        return text;
    return PackedText::deferred(std::make_shared<const CacheFileLiteral>(place.file, place.offset, place.length,
                                                                        text.size(), writtenBytesCheck(text.latin1())));
}
