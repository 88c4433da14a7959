/*
 * Cuts server octets into lines and decides for each whether it began as literal data or as
 * protocol. feed() opens a line at its first octet, closes it at its terminator and starts an
 * announced literal only once that terminator is complete; all state is kept in members, so input
 * may be split anywhere. imapReplyFromLines() applies the same rules by arithmetic on line
 * lengths, so a change to the cutting rules has to be made in both.
 */
#include "imap/reply_lines.h"

#include "text/ascii_text.h"
#include "text/ecma_whitespace.h"

#include <limits>

namespace {

// Shared by the octet and UTF-16 overloads. " UID 7)" and ") " pass; an empty text, a lone space
// and " more text" do not.
template <typename Text>
bool closesFetchResponseText(Text text)
{
    if (text.isEmpty() || (text[0] != u')' && text[0] != u' '))
        return false;
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return end > 0 && text[end - 1] == u')';
}

} // namespace

bool closesFetchResponse(QByteArrayView protocolText) { return closesFetchResponseText(protocolText); }
bool closesFetchResponse(QStringView protocolText) { return closesFetchResponseText(protocolText); }

qint64 announcedLiteralSize(QByteArrayView text)
{
    if (!text.endsWith('}'))
        return -1;
    const qsizetype open = text.lastIndexOf('{');
    // At least one digit must stand between the braces, so "{}" announces nothing. In "BODY[]
    // {12}" the brace is at 7 and the size is 11, which leaves two digits.
    if (open < 0 || open + 2 > text.size() - 1)
        return -1;
    const QByteArrayView digits = text.sliced(open + 1, text.size() - open - 2);
    qint64 size = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return -1;
        // Tested before multiplying: up to this bound, size * 10 + 9 still fits in qint64.
        if (size > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::numeric_limits<qint64>::max();
        size = size * 10 + (digit - '0');
    }
    return size;
}

void ImapLineReader::openLine(bool inLiteral)
{
    m_lineOpen = true;
    m_lineStartsInLiteral = inLiteral;
    // Protocol text starts at 0 in an ordinary line. In a literal it has no start yet, and feed()
    // sets the index when the last literal octet is appended.
    m_literalTailFrom = inLiteral ? -1 : 0;
}

// Called after every complete line end outside and inside literals. With nothing announced, or
// "{0}", it leaves the remaining count alone, so a literal in progress is not disturbed.
void ImapLineReader::startAnnouncedLiteral()
{
    if (m_announcedLiteral > 0)
        m_literalRemaining = m_announcedLiteral;
    m_announcedLiteral = 0;
}

void ImapLineReader::endLine(bool terminatorInLiteral, const LineHandler &handler)
{
    // A literal that ended inside this line, followed by the text that closes
    // the FETCH response: the literal's octets and that framing are two lines.
    if (m_lineStartsInLiteral && !terminatorInLiteral && m_literalTailFrom > 0 && m_literalTailFrom < m_line.size()
        && closesFetchResponse(QByteArrayView(m_line).sliced(m_literalTailFrom))) {
        ImapLine literalPart;
        literalPart.text = QString::fromLatin1(QByteArrayView(m_line).first(m_literalTailFrom));
        literalPart.insideLiteral = true;
        handler(std::move(literalPart));
        // The rest becomes a protocol line of its own: "hello)" with a literal of 5 gives "hello"
        // as data, then ")" as protocol. The indexes are reset so that the code below treats it as
        // such.
        m_line.remove(0, m_literalTailFrom);
        m_lineStartsInLiteral = false;
        m_literalTailFrom = 0;
    }
    ImapLine line;
    // Only protocol text after the end of any literal data can announce one.
    if (!terminatorInLiteral && m_literalTailFrom >= 0) {
        // A line that began in a literal and was not split can still announce another one in the
        // text after its literal data.
        line.announcedLiteral = announcedLiteralSize(QByteArrayView(m_line).sliced(m_literalTailFrom));
        m_announcedLiteral = std::max<qint64>(line.announcedLiteral, 0);
    }
    line.text = QString::fromLatin1(m_line);
    line.insideLiteral = m_lineStartsInLiteral;
    // The line is closed before this handler call, so openLineSize() is already 0 inside it.
    m_line.clear();
    m_lineOpen = false;
    handler(std::move(line));
}

void ImapLineReader::feed(QByteArrayView octets, const LineHandler &handler)
{
    const char *data = octets.data();
    const qsizetype size = octets.size();
    qsizetype at = 0;
    while (at < size) {
        // The CR may have been the last octet of the previous piece, so the check for its LF is
        // made here, not where the CR is read.
        if (m_skipLineFeed) {
            m_skipLineFeed = false;
            if (data[at] == '\n') {
                if (m_lineFeedInLiteral && m_literalRemaining > 0)
                    --m_literalRemaining;
                ++at;
                startAnnouncedLiteral();
                continue;
            }
            // After a lone CR the literal starts with this very octet, so it has to be started
            // before `inLiteral` is worked out.
            startAnnouncedLiteral();
        }

        const bool inLiteral = m_literalRemaining > 0;
        if (!m_lineOpen)
            openLine(inLiteral);

        const char octet = data[at];
        if (octet == '\n' || octet == '\r') {
            // The terminator is itself an octet of the literal and is counted, although it is not
            // kept in the line.
            if (inLiteral)
                --m_literalRemaining;
            ++at;
            endLine(inLiteral, handler);
            if (octet == '\r') {
                m_skipLineFeed = true;
                // A literal can end between CR and LF. With "{3}" followed by "ab" CR LF, the CR
                // is the third octet, so the LF must not be counted.
                m_lineFeedInLiteral = m_literalRemaining > 0;
            } else {
                startAnnouncedLiteral();
            }
            continue;
        }

        // A run of ordinary octets, not crossing the end of the literal.
        qsizetype limit = size;
        // Compared with the octets left instead of being added to `at`, so a count as large as the
        // largest qint64 cannot overflow.
        if (inLiteral && m_literalRemaining < limit - at)
            limit = at + qsizetype(m_literalRemaining);
        qsizetype end = at + 1;
        while (end < limit && data[end] != '\n' && data[end] != '\r')
            ++end;
        m_line.append(data + at, end - at);
        if (inLiteral) {
            m_literalRemaining -= end - at;
            // Remembers where protocol text begins in this line; the following octets are appended
            // to the same line, and endLine() decides whether to cut there.
            if (m_literalRemaining == 0)
                m_literalTailFrom = m_line.size();
        }
        at = end;
    }
}

void ImapLineReader::finish(const LineHandler &handler)
{
    // Input that ended with a terminator has no open line, so no empty extra line is handed out.
    if (m_lineOpen)
        endLine(m_literalRemaining > 0, handler);
}

ImapReply imapReplyFromBytes(QByteArrayView bytes)
{
    ImapReply reply;
    ImapLineReader reader;
    const auto collect = [&reply](ImapLine &&line) { reply.append(std::move(line.text), line.insideLiteral); };
    reader.feed(bytes, collect);
    reader.finish(collect);
    return reply;
}

ImapReply imapReplyFromLines(const QStringList &lines)
{
    // Walks the lines with the reader's rules, counting each line end as the
    // two octets of CR LF; a line in which a literal ends is cut there, as
    // the reader cuts it.
    ImapReply reply;
    reply.lines.reserve(lines.size());
    reply.inLiteral.reserve(lines.size());
    qint64 literalRemaining = 0;
    for (const QString &line : lines) {
        qsizetype protocolFrom = 0;
        if (literalRemaining > 0) {
            // With 12 octets left, "hello" takes 7 and leaves 5; "world)" is then longer than that
            // and is cut into "world" and ")".
            if (literalRemaining >= line.size() + 2) {
                literalRemaining -= line.size() + 2;
                reply.append(line, true);
                continue;
            }
            if (literalRemaining >= line.size()) {  // the literal ends at or inside the CR LF
                literalRemaining = 0;
                reply.append(line, true);
                continue;
            }
            // Here the count is smaller than the line's length, so the cast is exact and the slice
            // stays in range.
            protocolFrom = qsizetype(literalRemaining);
            literalRemaining = 0;
            if (closesFetchResponse(QStringView(line).sliced(protocolFrom))) {
                reply.append(line.first(protocolFrom), true);
                reply.append(line.sliced(protocolFrom), false);
            } else {
                reply.append(line, true);
            }
        } else {
            reply.append(line, false);
        }
        // Only text after the literal data is searched for a new count; lines lying wholly in a
        // literal have left the loop body above, so a "{N}" in message text is ignored.
        const QByteArray tail = QStringView(line).sliced(protocolFrom).toLatin1();
        literalRemaining = std::max<qint64>(announcedLiteralSize(tail), 0);
    }
    return reply;
}

bool isFetchBodyItemLine(QStringView line)
{
    qsizetype at = skipEcmaWhitespace(line, 0);
    if (!AsciiText::startsWithIgnoringCase(line, at, QLatin1StringView("BODY")))
        return false;
    at += 4;
    if (AsciiText::startsWithIgnoringCase(line, at, QLatin1StringView(".PEEK")))
        at += 5;
    // The bracket is required, which keeps out "BODYSTRUCTURE" and a bare "BODY" at the end of the
    // line.
    return at < line.size() && line[at] == u'[';
}
