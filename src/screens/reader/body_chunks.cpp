/*
 * Cuts text into ranges of offsets without copying it, going from start to end and trying a line
 * break, then a space, then a hard cut.
 */
#include "screens/reader/body_chunks.h"

namespace {

// The last line break that ends a line within [from, limit], as the offset of
// its first character, or -1.
qsizetype lastLineBreak(QStringView text, qsizetype from, qsizetype limit)
{
    for (qsizetype at = limit; at > from; --at) {
        const QChar c = text[at];
        if (c == u'\n') return text[at - 1] == u'\r' ? at - 1 : at;
        if (c == u'\r') return at;
    }
    return -1;
}

qsizetype lineBreakLength(QStringView text, qsizetype at)
{
    // The CR may sit at the limit with its LF just beyond, so the pair is skipped as one.
    if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') return 2;
    return 1;
}

qsizetype lastSpace(QStringView text, qsizetype from, qsizetype limit)
{
    for (qsizetype at = limit - 1; at > from; --at)
        if (text[at] == u' ' || text[at] == u'\t') return at + 1;
    // No space found; otherwise the offset after the space was returned, which leaves the space in
    // the earlier piece.
    return -1;
}

} // namespace

QList<BodyChunk> splitBodyIntoChunks(QStringView text, qsizetype maxLength)
{
    QList<BodyChunk> chunks;
    // With a limit of 1, stepping back from a low surrogate would put the cut at start and the
    // loop would never advance.
    if (maxLength < 2) maxLength = 2;
    qsizetype start = 0;
    while (text.size() - start > maxLength) {
        const qsizetype limit = start + maxLength;  // text[limit] may still be the break
        if (const qsizetype lineEnd = lastLineBreak(text, start, limit); lineEnd >= 0) {
            chunks.append({start, lineEnd - start});
            start = lineEnd + lineBreakLength(text, lineEnd);
            continue;
        }
        qsizetype cut = lastSpace(text, start, limit);
        if (cut < 0) {
            cut = limit;
            if (text[cut].isLowSurrogate()) --cut;
        }
        chunks.append({start, cut - start});
        start = cut;
    }
    // May be empty: with a limit of 4, "abcd\n" gives {0, 4} and {5, 0}, and empty text gives {0,
    // 0}.
    chunks.append({start, text.size() - start});
    return chunks;
}
