/*
 * Serves a string left on disk: the literal's bytes are read at its recorded place, checked, then
 * decoded to octets or copied into a save's output. A mutex guards the place, the one thing that
 * changes, so a save can redirect later reads to a new file.
 */
#include "storage/cache_file_literal.h"

#include "text/json_text.h"

CacheFileLiteral::CacheFileLiteral(CacheFilePlace place, qsizetype octets) : octets_(octets), place_(std::move(place))
{
}

std::optional<QByteArray> CacheFileLiteral::readLiteral() const
{
    CacheFilePlace place;
    {
        // The copy shares ownership of the file, so a concurrent moveTo cannot close it during the
        // read, which runs without the lock.
        std::lock_guard lock(mutex_);
        place = place_;
    }
    QByteArray literal(place.length, Qt::Uninitialized);
    if (!place.file || !place.file->read(place.offset, literal.data(), place.length)
        || writtenBytesCheck(literal) != place.check)
        return std::nullopt;
    return literal;
}

std::optional<QByteArray> CacheFileLiteral::decode(const QByteArray &literal) const
{
    jsontext::Reader reader(literal);
    const std::optional<PackedText> text = reader.readPackedString();
    // size() already answers octets_ without reading, so a literal that decodes to another length
    // is refused, as are bytes after it.
    if (!text || !text->isPacked() || !reader.atEnd() || text->size() != octets_)
        return std::nullopt;
    return text->readOctets();
}

std::optional<QByteArray> CacheFileLiteral::read() const
{
    const std::optional<QByteArray> literal = readLiteral();
    return literal ? decode(*literal) : std::nullopt;
}

bool CacheFileLiteral::appendTo(QByteArray &out) const
{
    const std::optional<QByteArray> literal = readLiteral();
    if (!literal)
        return false;
    if (jsontext::isCanonicalLatin1Literal(*literal)) {
        out.append(*literal);
        return true;
    }
    const std::optional<QByteArray> octets = decode(*literal);
    if (!octets)
        return false;
    jsontext::appendLatin1String(out, *octets);
    return true;
}

void CacheFileLiteral::moveTo(CacheFilePlace place) const
{
    std::lock_guard lock(mutex_);
    place_ = std::move(place);
}

PackedText deferToCacheFile(const PackedText &text, const CacheFilePlace &place)
{
    if (!text.isPacked() || text.isDeferred() || text.isEmpty() || !place.file)
        return text;
    return PackedText::deferred(std::make_shared<const CacheFileLiteral>(place, text.size()));
}
