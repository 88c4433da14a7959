#include "imap/fetch_parsing.h"

#include "text/ecma_whitespace.h"
#include "mime/attachment_discovery.h"
#include "mime/body_text_checks.h"
#include "mime/body_structure.h"
#include "mime/header_decoding.h"
#include "mime/mail_dates.h"
#include "mime/readable_text.h"
#include "text/ecma_regex.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

bool isSpace(QChar c)
{
    return isEcmaWhitespace(c.unicode());
}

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

QString ecma(const char *pattern)
{
    // "\\s" in the patterns below stands for ECMAScript's whitespace class.
    QString text = QString::fromLatin1(pattern);
    text.replace(QStringLiteral("\\s"), EcmaRegex::space);
    return text;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool startsWithIgnoringCase(QStringView text, qsizetype pos, QLatin1StringView word)
{
    return pos + word.size() <= text.size()
        && text.sliced(pos, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

qsizetype skipSpaces(QStringView line, qsizetype pos = 0)
{
    while (pos < line.size() && isSpace(line[pos]))
        ++pos;
    return pos;
}

qsizetype skipDigits(QStringView line, qsizetype pos)
{
    while (pos < line.size() && isAsciiDigit(line[pos]))
        ++pos;
    return pos;
}

// `^\s*BODY(?:\.PEEK)?\[` (case-insensitive): a continuation line that starts
// with the body item.
bool isBodyItemLine(QStringView line)
{
    const qsizetype at = skipSpaces(line);
    return startsWithIgnoringCase(line, at, QLatin1StringView("BODY["))
        || startsWithIgnoringCase(line, at, QLatin1StringView("BODY.PEEK["));
}

// `^\s*\* \d+ FETCH` (case-insensitive): the untagged line announcing a literal.
bool isFetchLine(QStringView line)
{
    qsizetype at = skipSpaces(line);
    if (!startsWithIgnoringCase(line, at, QLatin1StringView("* ")))
        return false;
    const qsizetype digits = at + 2;
    at = skipDigits(line, digits);
    return at > digits && startsWithIgnoringCase(line, at, QLatin1StringView(" FETCH"));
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
    at = skipSpaces(line, at);
    if (at == spaces)
        return false;
    return startsWithIgnoringCase(line, at, QLatin1StringView("OK"))
        || startsWithIgnoringCase(line, at, QLatin1StringView("NO"))
        || startsWithIgnoringCase(line, at, QLatin1StringView("BAD"));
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

// The first line "<name>:" with its folded continuation lines. The value may
// start on a continuation line; the blanks after the colon stay on the
// header's own line, so a blank header is "" instead of taking the next
// header line as its value.
QRegularExpression headerPattern(const QString &name)
{
    const QString any = QLatin1StringView(EcmaRegex::anyButLineEnd);
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(name)
                                  + QStringLiteral(":[ \\t]*(%1*(?:\\n[ \\t]%1+)*)").arg(any),
                              QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
}

QString receivedAtOf(const QString &date, const QString &internalDate)
{
    std::optional<QDateTime> instant = parseMailDate(date);
    if (!instant)
        instant = parseMailDate(internalDate);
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

// The body and the attachment names both start from the cleaned message text.
QString bodyOfCleaned(const QString &cleaned)
{
    const QString text = stripQuotedConversation(visibleMailTextFromMime(cleaned));
    if (!text.isEmpty() && !looksLikeEncodedBlob(text))
        return text;
    if (FetchParsing::containsImage(cleaned))
        return imageNotice;
    if (!FetchParsing::fetchedAttachmentNames(cleaned).isEmpty())
        return attachmentNotice;
    return receivedNotice;
}

} // namespace

QList<MailMessage> parseFetchedMessages(const QStringList &lines, const QString &folderName,
                                        const QString &mailboxName)
{
    static const QRegularExpression fetchStart(QStringLiteral("\\n(?=\\* \\d+ FETCH)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QString reply = lines.join(u'\n');
    const QStringList pieces = reply.split(fetchStart);

    QList<MailMessage> messages;
    // Servers answer in ascending UID order; the newest message comes first.
    for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece) {
        if (piece->startsWith(QLatin1StringView("* ")))
            messages.append(messageFromFetchBlock(*piece, folderName, mailboxName));
    }
    return messages;
}

MailMessage messageFromFetchBlock(const QString &block, const QString &folderName,
                                  const QString &mailboxName)
{
    using namespace FetchParsing;

    const QString from = headerValue(block, QStringLiteral("From"));
    const QString subjectHeader = headerValue(block, QStringLiteral("Subject"));
    const QString date = headerValue(block, QStringLiteral("Date"));
    const QString internalDate = internalDateValue(block);
    const QString cleaned = cleanImapFetchedMessage(block);

    MailMessage message;
    message.folder = folderName;
    message.mailbox = mailboxName;
    message.uid = uidValue(block);

    const QString senderName = senderNameFromMailHeader(from);
    message.senderEmail = senderEmail(from);
    message.sender = senderName.isEmpty() ? message.senderEmail : senderName;

    const QString subject = trimWhitespace(decodeMailHeader(subjectHeader));
    message.subject = subject.isEmpty() ? noSubject : subject;

    message.body = bodyOfCleaned(cleaned);
    message.preview = mailPreviewText(message.body);
    message.rawBody = cleaned.isEmpty() ? noRawSource : cleaned;
    message.htmlBody = extractMailHtml(message.rawBody);
    message.attachmentNames = fetchedAttachmentNames(cleaned);
    message.time = formatMailDisplayTime(date, internalDate);
    message.receivedAt = receivedAtOf(date, internalDate);
    message.unread = isUnread(block);
    return message;
}

namespace {

// True when the cleaning below would give `text` back unchanged: no CR LF,
// no framing line, no closing ")" (or completion after one) at the end, and
// nothing to trim. Stored sources were cleaned when they were fetched, so
// start-up answers from this scan for almost every message instead of
// splitting and joining every source.
bool isAlreadyCleanSource(QStringView text)
{
    if (text.isEmpty())
        return true;
    if (isTrimmedWhitespace(text.front().unicode()) || isTrimmedWhitespace(text.back().unicode()))
        return false;
    if (text.startsWith(QLatin1StringView("* ")))
        return false;
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', cr + 1)) {
        if (cr + 1 < text.size() && text[cr + 1] == u'\n')
            return false;
    }
    QStringView previousLine, lastLine;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start);
        // Only a line whose first non-blank character is B or * can be framing.
        const qsizetype at = skipSpaces(line);
        if (at < line.size()) {
            const char16_t first = line[at].unicode();
            if ((first == u'B' || first == u'b' || first == u'*') && (isBodyItemLine(line) || isFetchLine(line)))
                return false;
        }
        previousLine = lastLine;
        lastLine = line;
        start = end + 1;
    }
    if (isClosingParenthesisLine(lastLine))
        return false;
    return !(isCompletionLine(lastLine) && isClosingParenthesisLine(previousLine));
}

} // namespace

QString cleanImapFetchedMessage(const QString &text)
{
    if (isAlreadyCleanSource(text))
        return text;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    // A text that came straight from a reply starts with an untagged line or
    // carries the FETCH / BODY[ lines; an already cleaned message source does not.
    // That first untagged line is protocol whatever it says: a message's
    // literal starts on the line after it.
    const bool startsUntagged = normalized.startsWith(QLatin1StringView("* "));
    bool fromReply = startsUntagged;
    QList<QStringView> lines;
    bool firstLine = true;
    for (const QStringView line : QStringView(normalized).split(u'\n')) {
        const bool untaggedFirstLine = firstLine && startsUntagged;
        firstLine = false;
        if (untaggedFirstLine || isBodyItemLine(line) || isFetchLine(line)) {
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

    QString joined;
    joined.reserve(normalized.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined.append(u'\n');
        joined.append(lines[i]);
    }
    return trimWhitespace(joined);
}

namespace FetchParsing {

QString cleanBody(const QString &block)
{
    return bodyOfCleaned(cleanImapFetchedMessage(block));
}

QString cleanRawBody(const QString &block)
{
    const QString cleaned = cleanImapFetchedMessage(block);
    return cleaned.isEmpty() ? noRawSource : cleaned;
}

QStringList fetchedAttachmentNames(const QString &text)
{
    static const QRegularExpression attachmentDisposition(ecma("Content-Disposition:\\s*attachment"),
                                                          QRegularExpression::CaseInsensitiveOption);
    QStringList names = attachmentNamesFromMime(text);
    if (!names.isEmpty())
        return names;

    names = attachmentNamesFromMimeHeaders(text);
    if (names.isEmpty() && attachmentDisposition.match(text).hasMatch())
        names.append(QStringLiteral("arquivo anexado"));
    if (names.isEmpty() && containsImage(text))
        names.append(fallbackImageAttachmentName(QStringLiteral("image/"), 0));
    return names;
}

bool containsImage(const QString &text)
{
    static const QRegularExpression imageType(ecma("Content-Type:\\s*image/"),
                                              QRegularExpression::CaseInsensitiveOption);
    return imageType.match(text).hasMatch();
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
    // The parser asks for these three on every block: their patterns are built once.
    static const QRegularExpression from = headerPattern(QStringLiteral("From"));
    static const QRegularExpression subject = headerPattern(QStringLiteral("Subject"));
    static const QRegularExpression date = headerPattern(QStringLiteral("Date"));
    const auto matchWith = [&](const QRegularExpression &pattern) {
        const QRegularExpressionMatch match = pattern.match(block);
        return match.hasMatch() ? collapseEcmaWhitespace(match.captured(1)) : QString();
    };
    if (name.compare(QLatin1StringView("From"), Qt::CaseInsensitive) == 0)
        return matchWith(from);
    if (name.compare(QLatin1StringView("Subject"), Qt::CaseInsensitive) == 0)
        return matchWith(subject);
    if (name.compare(QLatin1StringView("Date"), Qt::CaseInsensitive) == 0)
        return matchWith(date);
    return matchWith(headerPattern(name));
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
