// Fuzz target for the IMAP line reader alone (no socket and no TLS, so many
// times faster than the session's framing target): the octets are fed
// whole, in pieces of varying size and one by one, and every way gives the
// same lines. The lines are checked against a plain model of the framing: a
// line ends at CR LF, CR or LF, or where literal data ends inside it before
// text that closes the FETCH response; a line whose protocol text ends in
// "{N}" makes the next N octets literal data, and a line is marked as literal
// data exactly when it begins inside one.
//
// Input: first octet = how the rest is cut into pieces; the rest = the stream.
#include "fuzz_support.h"

#include "imap/reply_lines.h"

#include <limits>

namespace {

struct Seen {
    QList<ImapLine> lines;

    ImapLineReader::LineHandler collector()
    {
        return [this](ImapLine &&line) { lines.append(std::move(line)); };
    }
};

QString describe(const ImapLine &line)
{
    return QStringLiteral("[%1 literal=%2 announces=%3]")
        .arg(line.text.left(200))
        .arg(line.insideLiteral)
        .arg(line.announcedLiteral);
}

bool sameLines(const QList<ImapLine> &a, const QList<ImapLine> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].text != b[i].text || a[i].insideLiteral != b[i].insideLiteral
            || a[i].announcedLiteral != b[i].announcedLiteral)
            return false;
    }
    return true;
}

Seen readInPieces(const QByteArray &stream, std::uint32_t seed, bool octetByOctet)
{
    Seen seen;
    ImapLineReader reader;
    const auto handler = seen.collector();
    std::uint32_t state = seed * 2654435761u + 1u;
    qsizetype at = 0;
    while (at < stream.size()) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const qsizetype piece = octetByOctet ? 1 : 1 + qsizetype(state % 97);
        const qsizetype length = std::min(piece, stream.size() - at);
        reader.feed(QByteArrayView(stream).sliced(at, length), handler);
        fuzz::check(reader.openLineSize() <= at + length, "the open line holds only octets fed");
        at += length;
    }
    reader.finish(handler);
    return seen;
}

// The lines are checked in stream order: a line runs from where the last one
// ended to its terminator (CR LF, CR or LF), or to the end of literal data
// inside it when the rest of it closes the FETCH response; the next line
// starts after the terminator, or right at that end.
void checkAgainstModel(const QByteArray &stream, const QList<ImapLine> &lines)
{
    const qsizetype size = stream.size();
    qsizetype at = 0;
    qsizetype literalEnd = 0;  // first octet after the literal data announced last
    for (const ImapLine &line : lines) {
        if (at >= size)
            fuzz::fail("one line per terminator, plus an open last line", describe(line));
        const qsizetype start = at;
        qsizetype terminator = start;
        while (terminator < size && stream[terminator] != '\r' && stream[terminator] != '\n')
            ++terminator;
        const bool cutAtLiteralEnd = start < literalEnd && literalEnd < terminator
            && closesFetchResponse(QByteArrayView(stream).sliced(literalEnd, terminator - literalEnd));
        const qsizetype end = cutAtLiteralEnd ? literalEnd : terminator;
        // Details are made only for a failure: these checks run for every line.
        if (line.text != QLatin1String(stream.mid(start, end - start)))
            fuzz::fail("a line is the octets up to its terminator or its literal's end", describe(line));
        if (line.insideLiteral != (start < literalEnd))
            fuzz::fail("a line is literal data when it begins inside a literal", describe(line));
        const bool terminatorOutside = !cutAtLiteralEnd && end >= literalEnd;
        const qint64 expected =
            terminatorOutside ? announcedLiteralSize(QByteArrayView(stream).sliced(std::max(start, literalEnd),
                                                                                  end - std::max(start, literalEnd)))
                              : -1;
        if (line.announcedLiteral != expected)
            fuzz::fail("only protocol text after literal data announces one", describe(line));
        at = end;
        if (!cutAtLiteralEnd) {
            if (at < size && stream[at] == '\r' && at + 1 < size && stream[at + 1] == '\n')
                ++at;
            if (at < size)
                ++at;
        }
        if (expected > 0 && at < size)
            literalEnd = expected > std::numeric_limits<qsizetype>::max() - at ? std::numeric_limits<qsizetype>::max()
                                                                              : at + qsizetype(expected);
    }
    fuzz::check(at >= size, "one line per terminator, plus an open last line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::HeapWatch heapWatch;
    if (size == 0)
        return 0;
    const QByteArray stream = fuzz::bytes(data + 1, size - 1);

    Seen whole;
    {
        ImapLineReader reader;
        const auto handler = whole.collector();
        reader.feed(stream, handler);
        reader.finish(handler);
    }
    checkAgainstModel(stream, whole.lines);

    const Seen pieces = readInPieces(stream, data[0], false);
    fuzz::check(sameLines(pieces.lines, whole.lines), "pieces of any size give the same lines");
    if (stream.size() <= 4096) {
        const Seen octets = readInPieces(stream, 0, true);
        fuzz::check(sameLines(octets.lines, whole.lines), "octet by octet gives the same lines");
    }

    const ImapReply reply = imapReplyFromBytes(stream);
    fuzz::check(reply.lines.size() == whole.lines.size(), "the saved-reply reader cuts the same lines");
    for (qsizetype i = 0; i < reply.lines.size(); ++i) {
        if (reply.lines[i] != whole.lines[i].text || reply.inLiteral[i] != whole.lines[i].insideLiteral)
            fuzz::fail("the saved-reply reader cuts the same lines", reply.lines[i].left(200));
    }
    return 0;
}
