#include "mime/body_structure.h"

#include "mime/header_decoding.h"
#include "mime/mime_part.h"
#include "text/ascii_text.h"
#include "text/octet_text.h"

#include <QRegularExpression>

namespace {

// Deepest multipart level that is still examined (the root is level 0).
constexpr int maxMimeDepth = 12;

QString withLfLineEnds(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

bool namesBase64(const QString &transferEncoding)
{
    return transferEncoding.contains(QStringLiteral("base64"), Qt::CaseInsensitive);
}

bool namesQuotedPrintable(const QString &transferEncoding)
{
    return transferEncoding.contains(QStringLiteral("quoted-printable"), Qt::CaseInsensitive);
}

// The first non-blank text of each wanted type, in one walk of the part tree
// (depth first, in order). A wanted type whose text is found stops being
// wanted; the walk ends when none is left.
struct TextSearch {
    bool wantPlain = false;
    bool wantHtml = false;
    MailTextParts found;

    bool done() const { return !wantPlain && !wantHtml; }
};

void searchMailTexts(const MimePart &part, TextSearch &search, int depth)
{
    if (depth > maxMimeDepth)
        return;
    const QString contentType = part.headerValue(u"Content-Type");
    const QString type = OctetText::trimmed(contentType).isEmpty() ? QStringLiteral("text/plain")
                                                                   : mimeTypeFromContentType(contentType);
    const std::optional<QString> boundary = mimeBoundary(contentType);

    if (type.startsWith(QStringLiteral("multipart/")) && boundary) {
        for (const MimePart &child : part.children(*boundary)) {
            searchMailTexts(child, search, depth + 1);
            if (search.done())
                return;
        }
        return;
    }

    const bool plain = type == u"text/plain";
    if (!(plain ? search.wantPlain : type == u"text/html" && search.wantHtml))
        return;
    const QString disposition = part.headerValue(u"Content-Disposition");
    if (disposition.contains(QStringLiteral("attachment"), Qt::CaseInsensitive))
        return;
    QString text = decodeTransferText(OctetText::trimmed(part.bodyView()),
                                      part.headerValue(u"Content-Transfer-Encoding"), mimeCharset(contentType));
    // A blank text does not count as found, except at the top: a message
    // that is one part has that part's text, blank or not.
    if (depth > 0 && text.trimmed().isEmpty())
        return;
    if (plain) {
        search.found.plainText = std::move(text);
        search.wantPlain = false;
    } else {
        search.found.html = std::move(text);
        search.wantHtml = false;
    }
}

MailTextParts searchMailTexts(const MimePart &message, bool wantPlain, bool wantHtml)
{
    TextSearch search{wantPlain, wantHtml, {}};
    searchMailTexts(message, search, 0);
    return std::move(search.found);
}

} // namespace

std::optional<QString> mimeBoundary(const QString &contentType)
{
    // Octet text (every header value of a raw message) is read by a scan;
    // other text goes through the pattern, whose Unicode case folding and
    // checks of the UTF-16 the scan does not repeat.
    if (OctetText::hasCharAbove255(contentType)) {
        static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";\\n]+)\"?"),
                                                        QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = boundaryPattern.match(contentType);
        if (!match.hasMatch())
            return std::nullopt;
        return OctetText::trimmed(match.capturedView(1)).toString();
    }
    // The first "boundary=" (any case) followed by an optional quote and at
    // least one character other than a quote, ";" or a line feed.
    const QStringView text(contentType);
    const qsizetype size = text.size();
    for (qsizetype at = 0; at + 9 < size; ++at) {
        if (!AsciiText::startsWithIgnoringCase(text, at, QLatin1StringView("boundary=")))
            continue;
        qsizetype valueStart = at + 9;
        if (text[valueStart] == u'"')
            ++valueStart;
        qsizetype valueEnd = valueStart;
        while (valueEnd < size && text[valueEnd] != u'"' && text[valueEnd] != u';' && text[valueEnd] != u'\n')
            ++valueEnd;
        if (valueEnd > valueStart)
            return OctetText::trimmed(text.mid(valueStart, valueEnd - valueStart)).toString();
    }
    return std::nullopt;
}

QString mimeTypeFromContentType(const QString &contentType)
{
    const qsizetype semicolon = contentType.indexOf(u';');
    const QStringView type = OctetText::trimmed(QStringView(contentType).left(semicolon));
    if (type.isEmpty())
        return QStringLiteral("application/octet-stream");
    return type.toString().toLower();
}

qsizetype bodyStartInLfText(QStringView text)
{
    // The blank line(s) after the header block: the match runs to the last
    // line break of the white-space run, so the indentation of the body's
    // first line stays.
    const qsizetype bodyStart = OctetText::endOfFirstBlankLineRun(text);
    if (bodyStart >= 0)
        return bodyStart;

    static const QRegularExpression headerStart(QStringLiteral("^(?:Content-|MIME-Version:)"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (headerStart.match(OctetText::trimmedLeft(text)).hasMatch())
        return -1;  // all header, no body
    return 0;
}

QString bodyAfterMimeHeaders(const QString &partText)
{
    const QString text = withLfLineEnds(partText);
    const qsizetype bodyStart = bodyStartInLfText(text);
    if (bodyStart < 0)
        return {};
    return text.mid(bodyStart);
}

QStringList mimeChildParts(const QString &partText, const QString &boundary)
{
    return mimeChildPartsOfBody(bodyAfterMimeHeaders(partText), boundary);
}

QStringList mimeChildPartsOfBody(QStringView body, const QString &boundary)
{
    QStringList parts;
    for (const TextSpan span : mimeChildPartSpans(body, boundary))
        parts.append(body.sliced(span.start, span.length).toString());
    return parts;
}

std::vector<TextSpan> mimeChildPartSpans(QStringView body, const QString &boundary)
{
    // The closing delimiter is this followed by "--".
    const QString delimiter = QStringLiteral("--") + boundary;
    // (A body without the delimiter yields no parts: no line can equal it.)

    // A part is the run of lines between two delimiter lines; it is cut out of
    // the body as one slice instead of being rebuilt line by line. Delimiter
    // lines are found by searching for the delimiter, not by reading every line.
    std::vector<TextSpan> parts;
    const QStringView view = body;
    qsizetype partStart = -1;  // -1: before the first delimiter
    const auto finishPart = [&](qsizetype partEnd) {
        if (partStart < 0 || partStart >= partEnd)
            return;
        const QStringView part = OctetText::trimmed(view.sliced(partStart, partEnd - partStart));
        if (!part.isEmpty())
            parts.push_back({part.data() - view.data(), part.size()});
    };
    // Only white space (see OctetText::isSpace) from `from` to the end of its line.
    const auto blankToLineEnd = [&](qsizetype from, qsizetype lineEnd) {
        return OctetText::trimmedRight(view.sliced(from, lineEnd - from)).isEmpty();
    };

    const qsizetype size = view.size();
    for (qsizetype at = view.indexOf(delimiter); at >= 0; at = view.indexOf(delimiter, at + 1)) {
        if (at > 0 && view[at - 1] != u'\n')
            continue;
        qsizetype lineEnd = view.indexOf(u'\n', at);
        if (lineEnd < 0)
            lineEnd = size;
        const qsizetype afterDelimiter = at + delimiter.size();
        if (view.sliced(afterDelimiter, lineEnd - afterDelimiter).startsWith(u"--")
            && blankToLineEnd(afterDelimiter + 2, lineEnd)) {
            finishPart(at);
            return parts;
        }
        if (blankToLineEnd(afterDelimiter, lineEnd)) {
            finishPart(at);
            partStart = lineEnd + 1;
        }
    }
    finishPart(size);
    return parts;
}

QString decodeTransferText(QStringView body, const QString &transferEncoding, const QString &charset)
{
    // The body is copied only where a step changes it, or at the end where
    // the text is kept as it is.
    QString changed;
    QStringView cleaned = body;
    const OctetText::SoftBreaksAndDelimiters marks = OctetText::softBreaksAndDelimiters(cleaned);
    bool softLineBreak = marks.softLineBreak;
    if (marks.lineStartingWithTwoHyphens) {
        changed = OctetText::withoutStrayDelimiterLines(cleaned.toString());
        cleaned = changed;
        softLineBreak = OctetText::indexOfPair(cleaned, 0, u'=', u'\n') >= 0;
    }
    if (softLineBreak) {
        changed = OctetText::withoutSoftLineBreaks(cleaned);  // built before the old text goes
        cleaned = changed;
    }
    cleaned = OctetText::trimmed(cleaned);
    const auto cleanedString = [&] {
        return !changed.isNull() && cleaned.size() == changed.size() ? changed : cleaned.toString();
    };

    if (namesBase64(transferEncoding)) {
        if (std::optional<QByteArray> bytes = OctetText::decodeBase64Strict(cleaned, true))
            return decodeBytesForCharset(*bytes, charset);
        return cleanedString();
    }
    if (namesQuotedPrintable(transferEncoding))
        return decodeBytesForCharset(quotedPrintableDecodeBytes(cleaned), charset);
    if (std::optional<QString> decoded = decodedTransportText(cleaned, charset))
        return *std::move(decoded);
    return cleanedString();
}

QByteArray decodeTransferBytes(const QString &body, const QString &transferEncoding)
{
    if (namesBase64(transferEncoding))
        return OctetText::decodeBase64Strict(body, true).value_or(QByteArray());
    if (namesQuotedPrintable(transferEncoding))
        return quotedPrintableDecodeBytes(body);
    return body.toLatin1();
}

QString extractMailPlainText(const QString &raw)
{
    return searchMailTexts(MimePart(raw), true, false).plainText;
}

QString extractMailHtml(const QString &raw)
{
    return searchMailTexts(MimePart(raw), false, true).html;
}

MailTextParts extractMailTextParts(const QString &raw)
{
    return searchMailTexts(MimePart(raw), true, true);
}

MailTextParts extractMailTextParts(const MimePart &message)
{
    return searchMailTexts(message, true, true);
}
