/*
 * Produces long preference values as UTF-8 text or as JSON string literals on a device. A value
 * left in a file is decoded whole or copied across still escaped; a value in pieces is joined or
 * escaped one piece at a time, with each piece taken from memory, from its span or from its
 * rebuild function.
 */
#include "storage/preference_long_text.h"

#include "text/json_text.h"

#include <unistd.h>

namespace {

constexpr qint64 copyChunk = 4 * 1024 * 1024;

bool writeAll(QIODevice &out, QByteArrayView bytes)
{
    return out.write(bytes.data(), bytes.size()) == bytes.size();
}

} // namespace

OpenFileHandle::~OpenFileHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<QByteArray> PreferenceFileText::readUtf8() const
{
    // The shortest literal is the two quotes of an empty string.
    if (!file || length < 2)
        return std::nullopt;
    QByteArray literal(length, Qt::Uninitialized);
    if (!readFullyAt(file->fd(), offset, literal.data(), length))
        return std::nullopt;
    jsontext::Reader reader(literal);
    auto text = reader.readUtf8String();
    if (!text || !reader.atEnd())
        return std::nullopt;
    return text;
}

bool PreferenceFileText::copyLiteralTo(QIODevice &out) const
{
    if (!file)
        return false;
    QByteArray chunk(std::min(length, copyChunk), Qt::Uninitialized);
    for (qint64 done = 0; done < length;) {
        // A literal of 10 MiB goes across in steps of 4, 4 and 2 MiB.
        const qint64 step = std::min(copyChunk, length - done);
        if (!readFullyAt(file->fd(), offset + done, chunk.data(), step)
            || !writeAll(out, QByteArrayView(chunk.constData(), step)))
            return false;
        done += step;
    }
    return true;
}

QByteArray TextPiece::utf8(QByteArray &scratch) const
{
    if (span.isNull())
        return bytes;
    scratch.resize(span.length);
    // The answer points into scratch without a copy, so it has to be used before scratch changes
    // or goes, as both loops below do.
    if (span.readInto(scratch.data()))
        return QByteArray::fromRawData(scratch.constData(), scratch.size());
    return rebuild ? rebuild() : QByteArray();
}

QByteArray PreferenceTextPieces::joined() const
{
    qint64 total = 0;
    for (const TextPiece &piece : pieces)
        total += piece.size();
    QByteArray text;
    text.reserve(total);
    QByteArray scratch;
    for (const TextPiece &piece : pieces)
        text.append(piece.utf8(scratch));
    return text;
}

bool PreferenceTextPieces::writeLiteralTo(QIODevice &out) const
{
    // The quotes are written outside the loop, so the pieces form one literal.
    if (!writeAll(out, "\""))
        return false;
    QByteArray escaped;
    QByteArray scratch;
    for (const TextPiece &piece : pieces) {
        escaped.resize(0);  // (keeps the buffer for the next piece)
        jsontext::appendUtf8StringContent(escaped, piece.utf8(scratch));
        if (!writeAll(out, escaped))
            return false;
    }
    return writeAll(out, "\"");
}
