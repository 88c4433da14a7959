#include "imap/fetch_parsing.h"

#include "text/ascii_text.h"
#include "text/ecma_whitespace.h"
#include "mime/attachment_discovery.h"
#include "mime/body_structure.h"
#include "mime/header_decoding.h"
#include "mime/header_lines.h"
#include "mime/mail_dates.h"
#include "mime/mime_part.h"
#include "mime/readable_text.h"
#include "text/base64_run.h"
#include "text/header_mention.h"
#include "text/quoted_history.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isBlank(QStringView text)
{
    for (const QChar c : text)
        if (!isTrimmedWhitespace(c.unicode())) return false;
    return true;
}

const QString noSubject = QStringLiteral("(sem assunto)");
const QString receivedNotice = QStringLiteral("Mensagem recebida.");
const QString imageNotice = QStringLiteral(
    "Esta mensagem contém imagem. Abra em Bruta para inspecionar o conteúdo original.");
const QString attachmentNotice = QStringLiteral(
    "Esta mensagem contém anexo. Abra em Bruta para inspecionar o conteúdo original.");
const QString noRawSource = QStringLiteral("Sem conteúdo bruto disponível.");

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

qsizetype skipDigits(QStringView line, qsizetype pos)
{
    while (pos < line.size() && isAsciiDigit(line[pos]))
        ++pos;
    return pos;
}

// `^\s*\* \d+ FETCH` (case-insensitive): the untagged line announcing a literal.
bool isFetchLine(QStringView line)
{
    qsizetype at = skipEcmaWhitespace(line, 0);
    if (!AsciiText::startsWithIgnoringCase(line, at, QLatin1StringView("* ")))
        return false;
    const qsizetype digits = at + 2;
    at = skipDigits(line, digits);
    return at > digits && AsciiText::startsWithIgnoringCase(line, at, QLatin1StringView(" FETCH"));
}

// `^[ah]\d+\s+(?:OK|NO|BAD)` (case-insensitive): the tagged completion line of
// the login conversation's commands (a001..., h1...).
bool isCompletionLine(QStringView line)
{
    if (line.isEmpty())
        return false;
    const char16_t first = line[0].toLower().unicode();
    if (first != u'a' && first != u'h')
        return false;
    qsizetype at = skipDigits(line, 1);
    if (at == 1)
        return false;
    const qsizetype spaces = at;
    at = skipEcmaWhitespace(line, at);
    if (at == spaces)
        return false;
    return AsciiText::startsWithIgnoringCase(line, at, QLatin1StringView("OK"))
        || AsciiText::startsWithIgnoringCase(line, at, QLatin1StringView("NO"))
        || AsciiText::startsWithIgnoringCase(line, at, QLatin1StringView("BAD"));
}

bool isClosingParenthesisLine(QStringView line)
{
    return line.startsWith(u')') && isBlank(line.sliced(1));
}

void dropTrailingBlankLines(QList<QStringView> &lines)
{
    while (!lines.isEmpty() && isBlank(lines.last()))
        lines.removeLast();
}


// The message's date, or the server's internal date when that one is
// missing or unreadable.
std::optional<QDateTime> receivedInstant(const QString &date, const QString &internalDate)
{
    std::optional<QDateTime> instant = parseMailDate(date);
    if (!instant)
        instant = parseMailDate(internalDate);
    return instant;
}

QString receivedAtText(const std::optional<QDateTime> &instant)
{
    if (!instant || !instant->isValid())
        return {};
    return instant->toUTC().toString(Qt::ISODateWithMs);
}

bool isUnread(const QString &block)
{
    if (block.contains(QLatin1StringView("\\Recent")))
        return true;
    return !block.contains(QLatin1StringView("\\Seen"));
}

// `Content-Disposition:\s*attachment` and `Content-Type:\s*image/`, caseless,
// anywhere in a message source.
constexpr HeaderMention attachmentDisposition{QLatin1StringView("Content-Disposition"), QLatin1StringView("attachment")};
constexpr HeaderMention imageType{QLatin1StringView("Content-Type"), QLatin1StringView("image/")};

// Readable text holding a run this long of base64 characters (white space
// aside) is taken for an encoded part that could not be decoded.
constexpr qsizetype undecodedBase64Run = 120;

// The body and the attachment names both start from the cleaned message text.
QString bodyOfCleaned(const MimePart &cleaned, const MailTextParts &texts)
{
    // Visible text comes with its white space collapsed, and cutting history
    // off keeps it so.
    const QString text = withoutQuotedHistory(visibleMailTextFromParts(texts), WhiteSpaceForm::SingleSpaces);
    if (!text.isEmpty() && !holdsBase64Run(text, undecodedBase64Run, WhiteSpaceForm::SingleSpaces))
        return text;
    if (FetchParsing::containsImage(cleaned.text()))
        return imageNotice;
    if (!FetchParsing::fetchedAttachmentNames(cleaned).isEmpty())
        return attachmentNotice;
    return receivedNotice;
}

} // namespace

namespace {

// `^\* \d+ FETCH` (case-insensitive): where a new FETCH response, and so a
// new message block, starts.
bool startsFetchResponse(QStringView line)
{
    if (!line.startsWith(QLatin1StringView("* ")))
        return false;
    const qsizetype at = skipDigits(line, 2);
    return at > 2 && AsciiText::startsWithIgnoringCase(line, at, QLatin1StringView(" FETCH"));
}

// `now`: the moment the list time of the message is shown against.
MailMessage messageFromBlockText(const QString &block, const QString &fetchItems, const MimePart &parts,
                                 const QString &folderName, const QString &mailboxName, const QDateTime &now);

// Whether a line of the block (its lines joined with LF) holds a CR or an
// LF: then cutting the block at CR LF and LF would not give the same lines back.
bool holdsLineBreak(QStringView block, qsizetype lineCount)
{
    const char16_t *s = block.utf16();
    const qsizetype size = block.size();
    qsizetype lineFeeds = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Line feeds are counted per lane (a match is -1) and CRs gathered, both
    // added up every 65,535 blocks at most, when a lane could overflow.
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    const __m128i carriageReturn = _mm_set1_epi16(u'\r');
    while (i + 8 <= size) {
        __m128i feedCounts = _mm_setzero_si128();
        __m128i carriageReturns = _mm_setzero_si128();
        for (int blocks = 0; blocks < 0xFFFF && i + 8 <= size; ++blocks, i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            carriageReturns = _mm_or_si128(carriageReturns, _mm_cmpeq_epi16(v, carriageReturn));
            feedCounts = _mm_sub_epi16(feedCounts, _mm_cmpeq_epi16(v, lineFeed));
        }
        if (_mm_movemask_epi8(carriageReturns) != 0)
            return true;
        alignas(16) quint16 lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), feedCounts);
        for (const quint16 count : lanes)
            lineFeeds += count;
    }
#endif
    for (; i < size; ++i) {
        if (s[i] == u'\r')
            return true;
        lineFeeds += s[i] == u'\n';
    }
    return lineFeeds != lineCount - 1;
}

// The lines joined with LF, copied in one go. Lines that already lie one
// after the other in one text, an LF between each two, are that stretch of
// it: a single copy.
QString joinedLines(const QList<QStringView> &lines)
{
    qsizetype size = lines.isEmpty() ? 0 : lines.size() - 1;
    bool oneStretch = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        size += lines[i].size();
        if (i > 0) {
            const QStringView before = lines[i - 1];
            oneStretch = oneStretch && lines[i].data() == before.data() + before.size() + 1
                && before.data()[before.size()] == u'\n';
        }
    }
    if (oneStretch && size > 0)
        return QString(lines.first().data(), size);
    QString joined(size, Qt::Uninitialized);
    QChar *out = joined.data();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            *out++ = u'\n';
        out = std::copy(lines[i].begin(), lines[i].end(), out);
    }
    return joined;
}

// A reply block's lines joined with LF, and the same lines as views into
// that text; whether a line holds a CR or an LF of its own (then the text,
// cut at its line ends, would not give those lines back) is noticed while
// copying.
struct JoinedBlock {
    QString text;
    QList<QStringView> lines;
    bool linesHoldLineBreaks = false;
};

template <typename Lines>
JoinedBlock joinedBlock(const Lines &replyLines, qsizetype first, qsizetype end)
{
    qsizetype size = end > first ? end - first - 1 : 0;
    for (qsizetype i = first; i < end; ++i)
        size += replyLines[i].size();
    JoinedBlock block;
    block.text = QString(size, Qt::Uninitialized);
    block.lines.reserve(end - first);
    char16_t *const start = reinterpret_cast<char16_t *>(block.text.data());
    char16_t *out = start;
    bool breaks = false;
    for (qsizetype i = first; i < end; ++i) {
        if (i > first)
            *out++ = u'\n';
        const char16_t *from = reinterpret_cast<const char16_t *>(replyLines[i].utf16());
        const qsizetype length = replyLines[i].size();
        qsizetype k = 0;
#if defined(__SSE2__)
        // (Gathered per line, so that it stays in a register.)
        const __m128i lineFeed = _mm_set1_epi16(u'\n');
        const __m128i carriageReturn = _mm_set1_epi16(u'\r');
        __m128i seen = _mm_setzero_si128();
        for (; k + 8 <= length; k += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + k));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), units);
            seen = _mm_or_si128(seen, _mm_or_si128(_mm_cmpeq_epi16(units, lineFeed),
                                                   _mm_cmpeq_epi16(units, carriageReturn)));
        }
        breaks = breaks || _mm_movemask_epi8(seen) != 0;
#endif
        for (; k < length; ++k) {
            out[k] = from[k];
            breaks = breaks || from[k] == u'\n' || from[k] == u'\r';
        }
        block.lines.append(QStringView(out, length));
        out += length;
    }
    block.linesHoldLineBreaks = breaks;
    return block;
}

template <typename IsLiteral>
QString cleanedSourceOfLines(const QList<QStringView> &input, IsLiteral isLiteral);

// Whether a literal line looks like FETCH framing: only then does knowing the
// literal lines change the message text.
template <typename IsLiteral>
bool literalLooksLikeFraming(const QList<QStringView> &lines, IsLiteral isLiteral)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isLiteral(i) && (isFetchBodyItemLine(lines[i]) || isFetchLine(lines[i])))
            return true;
    }
    return false;
}

// The block's first literal, lines[first, end), when the protocol line right
// after it closes the FETCH response: then the announced count is borne out
// and the message is exactly those lines, whatever they hold. A literal that
// runs to the block's end, or is followed by anything else, is not trusted to
// cut the message.
struct LiteralSpan {
    qsizetype first = 0;
    qsizetype end = 0;
};

// The message source of a framed literal, its lines joined with LF: trimmed,
// and without what restoring a stored source would take off its end (a last
// line holding only ")", and a completion line after one), so the source
// reads back from the cache as it was fetched. Mostly the joined text itself.
QString literalSource(const JoinedBlock &literal)
{
    QList<QStringView> lines = literal.lines;
    dropTrailingBlankLines(lines);
    if (lines.size() >= 2 && isCompletionLine(lines.last()) && isClosingParenthesisLine(lines[lines.size() - 2]))
        lines.removeLast();
    dropTrailingBlankLines(lines);
    if (!lines.isEmpty() && isClosingParenthesisLine(lines.last()))
        lines.removeLast();
    QString text;
    if (lines.size() == literal.lines.size())
        text = literal.text;
    else if (!lines.isEmpty())
        text = literal.text.first(lines.last().data() + lines.last().size() - literal.text.constData());
    if (literal.linesHoldLineBreaks && text.contains(u'\r'))
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return trimWhitespace(text);
}

// The message of a framed literal (its lines joined) and the fetch items of
// its block. The headers are read from the literal alone: a header line cut
// at the literal's end is not continued by the fetch items after it.
MailMessage messageFromFramedLiteral(const JoinedBlock &literal, const QString &fetchItems, const QString &folderName,
                                     const QString &mailboxName, const QDateTime &now)
{
    const QString source = literalSource(literal);
    const MimePart parts = literal.linesHoldLineBreaks && source.contains(u'\r')
        ? MimePart(source)
        : MimePart(source, MimePart::LineEnds::lineFeedsOnly);
    return messageFromBlockText(literal.text, fetchItems, parts, folderName, mailboxName, now);
}

// The protocol lines of a block, joined with LF: what the UID, the internal
// date and the flags are read from.
template <typename IsLiteral>
QString fetchItemsOf(const QList<QStringView> &lines, IsLiteral isLiteral)
{
    QString fetchItems;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isLiteral(i)) {
            if (!fetchItems.isEmpty())
                fetchItems.append(u'\n');
            fetchItems.append(lines[i]);
        }
    }
    return fetchItems;
}

template <typename IsLiteral>
std::optional<LiteralSpan> framedLiteral(const QList<QStringView> &lines, IsLiteral isLiteral)
{
    qsizetype first = 0;
    while (first < lines.size() && !isLiteral(first))
        ++first;
    qsizetype end = first;
    while (end < lines.size() && isLiteral(end))
        ++end;
    if (first == end || end == lines.size() || !closesFetchResponse(lines[end]))
        return std::nullopt;
    return LiteralSpan{first, end};
}

// One block of a reply whose literal lines are known: lines[first, end) with
// isLiteral(i) for line i. The fetch items (UID, INTERNALDATE, flags) are
// read from the protocol lines alone, never from message text.
// `linesHoldLineBreaks`: whether a line holds a CR or an LF of its own.
template <typename IsLiteral>
MailMessage messageFromBlockLines(const QString &block, const QList<QStringView> &lines, bool linesHoldLineBreaks,
                                  IsLiteral isLiteral, const QString &folderName, const QString &mailboxName,
                                  const QDateTime &now)
{
    const QString fetchItems = fetchItemsOf(lines, isLiteral);
    if (const std::optional<LiteralSpan> literal = framedLiteral(lines, isLiteral))
        return messageFromFramedLiteral(joinedBlock(lines, literal->first, literal->end), fetchItems, folderName,
                                        mailboxName, now);
    // A block joined from whole lines cleans as cleanImapFetchedMessage(block)
    // would, without being cut into lines again; where no literal line looks
    // like framing, telling the literal lines apart changes nothing there.
    const bool wholeLines = block.startsWith(QLatin1StringView("* ")) && !linesHoldLineBreaks;
    if (wholeLines) {
        // (Lines of a block without CR join into a text without CR.)
        const MimePart parts(cleanedSourceOfLines(lines, isLiteral), MimePart::LineEnds::lineFeedsOnly);
        return messageFromBlockText(block, fetchItems, parts, folderName, mailboxName, now);
    }
    const MimePart parts(literalLooksLikeFraming(lines, isLiteral) ? cleanedSourceOfLines(lines, isLiteral)
                                                                  : cleanImapFetchedMessage(block));
    return messageFromBlockText(block, fetchItems, parts, folderName, mailboxName, now);
}

MailMessage messageFromReplyBlock(const ImapReply &reply, qsizetype first, qsizetype end,
                                  const QString &folderName, const QString &mailboxName, const QDateTime &now)
{
    const auto isLiteral = [&](qsizetype i) { return reply.isLiteralLine(first + i); };
    // A framed literal is joined alone: the rest of the block is fetch items.
    QList<QStringView> lines;
    lines.reserve(end - first);
    for (qsizetype i = first; i < end; ++i)
        lines.append(reply.lines[i]);
    if (const std::optional<LiteralSpan> literal = framedLiteral(lines, isLiteral)) {
        return messageFromFramedLiteral(joinedBlock(reply.lines, first + literal->first, first + literal->end),
                                        fetchItemsOf(lines, isLiteral), folderName, mailboxName, now);
    }
    const JoinedBlock block = joinedBlock(reply.lines, first, end);
    return messageFromBlockLines(block.text, block.lines, block.linesHoldLineBreaks,
                                 [&](qsizetype i) { return reply.isLiteralLine(first + i); }, folderName,
                                 mailboxName, now);
}

} // namespace

QList<MailMessage> parseFetchedMessages(const ImapReply &reply, const QString &folderName,
                                        const QString &mailboxName)
{
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < reply.lines.size(); ++i) {
        if (i == 0 || (!reply.isLiteralLine(i) && startsFetchResponse(reply.lines[i])))
            starts.append(i);
    }
    // One moment for the whole page: list times of the same day read alike.
    const QDateTime now = QDateTime::currentDateTime();
    QList<MailMessage> messages;
    messages.reserve(starts.size());
    // Servers answer in ascending UID order; the newest message comes first.
    for (qsizetype k = starts.size() - 1; k >= 0; --k) {
        const qsizetype first = starts[k];
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : reply.lines.size();
        if (reply.lines[first].startsWith(QLatin1StringView("* ")))
            messages.append(messageFromReplyBlock(reply, first, end, folderName, mailboxName, now));
    }
    return messages;
}

QList<MailMessage> parseFetchedMessages(const QStringList &lines, const QString &folderName,
                                        const QString &mailboxName)
{
    return parseFetchedMessages(imapReplyFromLines(lines), folderName, mailboxName);
}

MailMessage messageFromFetchBlock(const QString &block, const QString &folderName,
                                  const QString &mailboxName)
{
    // Block text alone: the literals are found from their "{N}" counts.
    QString normalized = block;
    if (normalized.contains(u'\r'))
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QList<QStringView> lines = QStringView(normalized).split(u'\n');
    QStringList texts;
    texts.reserve(lines.size());
    for (const QStringView line : lines)
        texts.append(line.toString());
    const ImapReply reply = imapReplyFromLines(texts);
    const auto isLiteral = [&](qsizetype i) { return reply.isLiteralLine(i); };
    if (reply.lines.size() != texts.size()) {
        // A literal ended inside a line: the block is read as cut there.
        const JoinedBlock cut = joinedBlock(reply.lines, 0, reply.lines.size());
        return messageFromBlockLines(cut.text, cut.lines, cut.linesHoldLineBreaks, isLiteral, folderName,
                                     mailboxName, QDateTime::currentDateTime());
    }
    return messageFromBlockLines(block, lines, holdsLineBreak(block, lines.size()), isLiteral, folderName,
                                 mailboxName, QDateTime::currentDateTime());
}

namespace {

// fetchItems: the text the UID, the internal date and the flags are read from.
MailMessage messageFromBlockText(const QString &block, const QString &fetchItems, const MimePart &parts,
                                 const QString &folderName, const QString &mailboxName, const QDateTime &now)
{
    const QString &cleaned = parts.text();
    using namespace FetchParsing;

    const QString from = headerValue(block, QStringLiteral("From"));
    const QString subjectHeader = headerValue(block, QStringLiteral("Subject"));
    const QString date = headerValue(block, QStringLiteral("Date"));
    const QString internalDate = internalDateValue(fetchItems);

    MailMessage message;
    message.folder = folderName;
    message.mailbox = mailboxName;
    message.uid = uidValue(fetchItems);

    const QString senderName = senderNameFromMailHeader(from);
    message.senderEmail = senderEmail(from);
    message.sender = senderName.isEmpty() ? message.senderEmail : senderName;

    const QString subject = trimWhitespace(decodeMailHeader(subjectHeader));
    message.subject = subject.isEmpty() ? noSubject : subject;

    const MailTextParts texts = extractMailTextParts(parts);
    const QString body = bodyOfCleaned(parts, texts);
    message.preview = mailPreviewText(body);
    message.body = body;
    message.rawBody = cleaned.isEmpty() ? noRawSource : cleaned;
    // (The notice that stands in for an empty source holds no HTML.)
    message.htmlBody = texts.html;
    message.attachmentNames = fetchedAttachmentNames(parts);
    const std::optional<QDateTime> received = receivedInstant(date, internalDate);
    message.time = received ? formatMailListTime(*received, now) : QString();
    message.receivedAt = receivedAtText(received);
    message.unread = isUnread(fetchItems);
    return message;
}

} // namespace

namespace {

// The first line start at or after `from` (at least 1) whose first character
// is B, b, * or one that may be white space (anything up to U+0020 or from
// U+0080 on): the only lines where framing can begin. `text.size()` when
// none is left. Eight positions at a time.
qsizetype nextPossibleFramingLine(QStringView text, qsizetype from)
{
    const char16_t *s = text.utf16();
    const qsizetype size = text.size();
    qsizetype p = from;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    const __m128i upperB = _mm_set1_epi16(u'B'), lowerB = _mm_set1_epi16(u'b'), star = _mm_set1_epi16(u'*');
    const __m128i firstOrdinary = _mm_set1_epi16(0x21), ordinarySpan = _mm_set1_epi16(0x7F - 0x21);
    for (; p + 8 <= size; p += 8) {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p - 1));
        const __m128i afterLineFeed = _mm_cmpeq_epi16(before, lineFeed);
        if (_mm_movemask_epi8(afterLineFeed) == 0)
            continue;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p));
        // Printable ASCII is 0x21-0x7F: first - 0x21 (wrapping) is at most 0x5E.
        const __m128i printable = _mm_cmpeq_epi16(
            _mm_subs_epu16(_mm_sub_epi16(first, firstOrdinary), ordinarySpan), _mm_setzero_si128());
        const __m128i marked = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(first, upperB), _mm_cmpeq_epi16(first, lowerB)),
                                            _mm_cmpeq_epi16(first, star));
        const __m128i possible = _mm_or_si128(marked, _mm_andnot_si128(printable, _mm_set1_epi8(-1)));
        if (const int hits = _mm_movemask_epi8(_mm_and_si128(afterLineFeed, possible)))
            return p + std::countr_zero(unsigned(hits)) / 2;
    }
#endif
    for (; p < size; ++p) {
        const char16_t c = s[p];
        if (s[p - 1] == u'\n' && (c == u'B' || c == u'b' || c == u'*' || c <= 0x20 || c >= 0x80))
            return p;
    }
    return size;
}

// The same over Latin-1 octets, sixteen positions at a time.
qsizetype nextPossibleFramingLine(QByteArrayView text, qsizetype from)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype size = text.size();
    qsizetype p = from;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i upperB = _mm_set1_epi8('B'), lowerB = _mm_set1_epi8('b'), star = _mm_set1_epi8('*');
    const __m128i firstOrdinary = _mm_set1_epi8(0x21), ordinarySpan = _mm_set1_epi8(0x7F - 0x21);
    for (; p + 16 <= size; p += 16) {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p - 1));
        const __m128i afterLineFeed = _mm_cmpeq_epi8(before, lineFeed);
        if (_mm_movemask_epi8(afterLineFeed) == 0)
            continue;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p));
        const __m128i printable = _mm_cmpeq_epi8(
            _mm_subs_epu8(_mm_sub_epi8(first, firstOrdinary), ordinarySpan), _mm_setzero_si128());
        const __m128i marked = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(first, upperB), _mm_cmpeq_epi8(first, lowerB)),
                                            _mm_cmpeq_epi8(first, star));
        const __m128i possible = _mm_or_si128(marked, _mm_andnot_si128(printable, _mm_set1_epi8(-1)));
        if (const int hits = _mm_movemask_epi8(_mm_and_si128(afterLineFeed, possible)))
            return p + std::countr_zero(unsigned(hits));
    }
#endif
    for (; p < size; ++p) {
        const unsigned char c = s[p];
        if (s[p - 1] == '\n' && (c == 'B' || c == 'b' || c == '*' || c <= 0x20 || c >= 0x80))
            return p;
    }
    return size;
}

char16_t unitAt(QStringView text, qsizetype at) { return text[at].unicode(); }
char16_t unitAt(QByteArrayView text, qsizetype at) { return static_cast<unsigned char>(text[at]); }

// -1 when there is none.
qsizetype indexOfAscii(QStringView text, char c, qsizetype from) { return text.indexOf(QLatin1Char(c), from); }
qsizetype indexOfAscii(QByteArrayView text, char c, qsizetype from) { return text.indexOf(c, from); }
qsizetype lastIndexOfAscii(QStringView text, char c) { return text.lastIndexOf(QLatin1Char(c)); }
qsizetype lastIndexOfAscii(QByteArrayView text, char c) { return text.lastIndexOf(c); }

// A line of the text as UTF-16, for the line tests: octets are widened
// into `holder`.
QStringView asUtf16(QStringView line, QString &) { return line; }
QStringView asUtf16(QByteArrayView line, QString &holder)
{
    holder = QString::fromLatin1(line);
    return holder;
}

// True when the cleaning below would give `text` back unchanged: no CR LF,
// no framing line, no closing ")" (or completion after one) at the end, and
// nothing to trim. Stored sources were cleaned when they were fetched, so
// start-up answers from this scan for almost every message instead of
// splitting and joining every source. For UTF-16 text and for Latin-1
// octets (QStringView or QByteArrayView).
template <typename Text>
bool isAlreadyCleanSource(Text text)
{
    if (text.isEmpty())
        return true;
    if (isTrimmedWhitespace(unitAt(text, 0)) || isTrimmedWhitespace(unitAt(text, text.size() - 1)))
        return false;
    if (text.size() >= 2 && unitAt(text, 0) == u'*' && unitAt(text, 1) == u' ')
        return false;
    for (qsizetype cr = indexOfAscii(text, '\r', 0); cr >= 0; cr = indexOfAscii(text, '\r', cr + 1)) {
        if (cr + 1 < text.size() && unitAt(text, cr + 1) == u'\n')
            return false;
    }
    QString widened;
    for (qsizetype start = 0; start < text.size(); start = nextPossibleFramingLine(text, start + 1)) {
        const qsizetype lineFeed = indexOfAscii(text, '\n', start);
        const Text line = text.sliced(start, (lineFeed < 0 ? text.size() : lineFeed) - start);
        // Only a line whose first non-blank character is B or * can be framing.
        qsizetype at = 0;
        while (at < line.size() && isEcmaWhitespace(unitAt(line, at)))
            ++at;
        if (at < line.size()) {
            const char16_t first = unitAt(line, at);
            if (first == u'B' || first == u'b' || first == u'*') {
                const QStringView wide = asUtf16(line, widened);
                if (isFetchBodyItemLine(wide) || isFetchLine(wide))
                    return false;
            }
        }
    }
    const qsizetype lastStart = lastIndexOfAscii(text, '\n') + 1;
    // Both tests below need the last line to start with ")", "a" or "h".
    const char16_t lastFirst = lastStart < text.size() ? char16_t(unitAt(text, lastStart) | 0x20) : 0;
    if (lastFirst != u')' && lastFirst != u'a' && lastFirst != u'h')
        return true;
    QString lastHolder, previousHolder;
    const QStringView lastLine = asUtf16(text.sliced(lastStart), lastHolder);
    QStringView previousLine;
    if (lastStart > 0) {
        const Text before = text.first(lastStart - 1);
        previousLine = asUtf16(before.sliced(lastIndexOfAscii(before, '\n') + 1), previousHolder);
    }
    if (isClosingParenthesisLine(lastLine))
        return false;
    return !(isCompletionLine(lastLine) && isClosingParenthesisLine(previousLine));
}

} // namespace

namespace {

// The framing removal of cleanImapFetchedMessage on text already cut into
// lines. isLiteral(i) tells which lines are literal data: those stay message
// text even when they look like FETCH or BODY[ lines.
template <typename IsLiteral>
QString cleanedSourceOfLines(const QList<QStringView> &input, IsLiteral isLiteral)
{
    // A text that came straight from a reply starts with an untagged line or
    // carries the FETCH / BODY[ lines; an already cleaned message source does not.
    // That first untagged line is protocol whatever it says: a message's
    // literal starts on the line after it.
    const bool startsUntagged = !input.isEmpty() && input.first().startsWith(QLatin1StringView("* "));
    bool fromReply = startsUntagged;
    QList<QStringView> lines;
    lines.reserve(input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QStringView line = input[i];
        const bool untaggedFirstLine = i == 0 && startsUntagged;
        if (untaggedFirstLine || (!isLiteral(i) && (isFetchBodyItemLine(line) || isFetchLine(line)))) {
            fromReply = true;
            continue;
        }
        lines.append(line);
    }

    // The tagged completion line is the last line of a reply; only there is it
    // protocol. A body line that merely looks like one ("A1 no estoque") is
    // message text wherever it stands, and so is the last line of a source
    // that carries no reply framing at all.
    dropTrailingBlankLines(lines);
    if (!lines.isEmpty() && isCompletionLine(lines.last())) {
        const bool afterClosingParenthesis =
            lines.size() >= 2 && isClosingParenthesisLine(lines[lines.size() - 2]);
        if (fromReply || afterClosingParenthesis)
            lines.removeLast();
    }

    // The ")" that closes the FETCH response.
    dropTrailingBlankLines(lines);
    if (!lines.isEmpty() && isClosingParenthesisLine(lines.last()))
        lines.removeLast();

    return trimWhitespace(joinedLines(lines));
}

} // namespace

QString cleanImapFetchedMessage(const QString &text)
{
    if (isAlreadyCleanSource(QStringView(text)))
        return text;
    QString normalized = text;
    if (normalized.contains(u'\r'))
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return cleanedSourceOfLines(QStringView(normalized).split(u'\n'), [](qsizetype) { return false; });
}

bool isCleanFetchedSource(QByteArrayView latin1)
{
    return isAlreadyCleanSource(latin1);
}

namespace FetchParsing {

QString cleanBody(const QString &block)
{
    const MimePart cleaned(cleanImapFetchedMessage(block));
    return bodyOfCleaned(cleaned, extractMailTextParts(cleaned));
}

QString cleanRawBody(const QString &block)
{
    const QString cleaned = cleanImapFetchedMessage(block);
    return cleaned.isEmpty() ? noRawSource : cleaned;
}

QStringList fetchedAttachmentNames(const QString &text)
{
    return fetchedAttachmentNames(MimePart(text));
}

QStringList fetchedAttachmentNames(const MimePart &message)
{
    QStringList names = attachmentNamesFromMime(message);
    if (!names.isEmpty())
        return names;
    // The part's Content- header lines were found for the walk above already.
    names = attachmentNamesFromMimeHeaders(message);
    if (!names.isEmpty())
        return names;
    const unsigned mentioned = headerMentionsIn(message.text(), {attachmentDisposition, imageType});
    if (mentioned & 1)
        names.append(QStringLiteral("arquivo anexado"));
    else if (mentioned & 2)
        names.append(fallbackImageAttachmentName(QStringLiteral("image/"), 0));
    return names;
}

bool containsImage(const QString &text)
{
    return containsHeaderMention(text, imageType.name, imageType.valueStart);
}

QString senderEmail(const QString &from)
{
    static const QRegularExpression bracketedAddress(QStringLiteral("<([^<>]*)>"));
    const QRegularExpressionMatch match = bracketedAddress.match(from);
    QString address = match.hasMatch() ? match.captured(1) : from;
    address.remove(u'"');
    return trimWhitespace(address);
}

QString headerValue(const QString &block, const QString &name)
{
    // The first line "<name>:" with its folded continuation lines; a blank
    // header is "" instead of taking the next header line as its value.
    const std::optional<HeaderLineMatch> match = HeaderLineFinder(block).find(0, {QStringView(name)});
    if (!match)
        return {};
    return collapseEcmaWhitespace(block.mid(match->valueStart, match->valueEnd - match->valueStart));
}

qint64 uidValue(const QString &block)
{
    static const QRegularExpression uid(QStringLiteral("\\bUID (\\d+)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = uid.match(block);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = match.capturedView(1).toLongLong(&ok);
    return ok ? value : 0;
}

QString internalDateValue(const QString &block)
{
    static const QRegularExpression internalDate(QStringLiteral("INTERNALDATE \"([^\"]+)\""),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = internalDate.match(block);
    return match.hasMatch() ? trimWhitespace(match.captured(1)) : QString();
}

} // namespace FetchParsing
