#include "mime/header_decoding.h"

#include "mime/header_lines.h"
#include "text/ascii_text.h"
#include "text/octet_text.h"
#include "text/ecma_regex.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

using OctetText::hasCharAbove255;
using OctetText::isAscii;

// ---------------------------------------------------------------- charsets

enum class CharsetFamily { latin1, ascii, utf8, table };

struct Charset {
    CharsetFamily family = CharsetFamily::utf8;
    QStringDecoder table;  // for CharsetFamily::table
};

QString normalizedCharsetLabel(const QString &label)
{
    QString normalized = label.trimmed().toLower();
    normalized.replace(u'_', u'-');
    return normalized;
}

// The common labels are settled by a string comparison; everything else is
// looked up in Qt's converter registry (ICU-backed), which knows the aliases.
Charset resolveCharset(const QString &label)
{
    const QString normalized = normalizedCharsetLabel(label);
    if (normalized.isEmpty() || normalized == u"utf-8" || normalized == u"utf8")
        return {};
    if (normalized == u"iso-8859-1" || normalized == u"latin1" || normalized == u"latin-1")
        return {CharsetFamily::latin1, {}};
    if (normalized == u"us-ascii" || normalized == u"ascii")
        return {CharsetFamily::ascii, {}};

    constexpr auto flags = QStringDecoder::Flag::Stateless;
    QStringDecoder decoder(normalized.toLatin1().constData(), flags);
    if (!decoder.isValid())
        decoder = QStringDecoder(label.trimmed().toLatin1().constData(), flags);
    if (!decoder.isValid())
        return {};  // unknown labels read as UTF-8
    const QByteArrayView name(decoder.name());
    if (name.compare("UTF-8", Qt::CaseInsensitive) == 0)
        return {};
    if (name.compare("ISO-8859-1", Qt::CaseInsensitive) == 0)
        return {CharsetFamily::latin1, {}};
    if (name.compare("US-ASCII", Qt::CaseInsensitive) == 0)
        return {CharsetFamily::ascii, {}};
    return {CharsetFamily::table, std::move(decoder)};
}

QString decodeWithTable(QStringDecoder &decoder, const QByteArray &bytes)
{
    // The converter silently drops an incomplete sequence at the very end.
    // A line feed after the input makes it report that sequence; the line
    // feed is taken off again when it came out as one.
    QString text = decoder.decode(bytes + '\n');
    if (text.endsWith(u'\n')) {
        text.chop(1);
    } else {
        decoder.resetState();
        text = decoder.decode(bytes);
    }
    // ICU substitutes SUB (U+001A) for bytes a table does not map; show them
    // as the usual replacement character unless the input really held SUB.
    if (!bytes.contains('\x1a'))
        text.replace(QChar(0x1A), QChar(QChar::ReplacementCharacter));
    return text;
}

QString decodeAsciiBytes(const QByteArray &bytes)
{
    QString text;
    text.resize(bytes.size());
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = value < 0x80 ? QChar(value) : QChar(QChar::ReplacementCharacter);
    }
    return text;
}

// ------------------------------------------------------------ header lookup

QString headerValueIn(QStringView text, const QString &name)
{
    const std::optional<HeaderLineMatch> match = HeaderLineFinder(text).find(0, {QStringView(name)});
    if (!match)
        return {};
    return OctetText::simplified(text.mid(match->valueStart, match->valueEnd - match->valueStart));
}

// ----------------------------------------------------------- encoded words

struct EncodedWord {
    QString charset;
    char16_t encoding;  // 'B' or 'Q'
    std::optional<QByteArray> bytes;
};

std::optional<QByteArray> encodedWordBytes(char16_t encoding, QStringView payload)
{
    if (encoding == u'B')
        return OctetText::decodeBase64Strict(payload, false);
    QString text = payload.toString();
    text.replace(u'_', u' ');
    return quotedPrintableDecodeBytes(text);
}

bool isOnlyLinearWhiteSpace(QStringView gap)
{
    for (const QChar ch : gap) {
        const char16_t c = ch.unicode();
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

} // namespace

QString mimeHeaderValue(const QString &text, const QString &name)
{
    return headerValueIn(text, name);
}

QString cachedMailHeaderValue(const QString &raw, const QString &name)
{
    constexpr qsizetype headerScanLimit = 16384;
    const QStringView scanned = QStringView(raw).left(headerScanLimit + 1);
    const qsizetype blankLine = OctetText::indexOfPair(scanned, 0, u'\n', u'\n');
    const qsizetype end = (blankLine >= 0 && blankLine < headerScanLimit) ? blankLine : headerScanLimit;
    return headerValueIn(QStringView(raw).left(end), name);
}

QString decodeMimeWords(const QString &text)
{
    if (!text.contains(u"=?"))
        return text;
    static const QRegularExpression wordPattern(QStringLiteral("=\\?([^?]+)\\?([BQbq])\\?([^?]+)\\?="));

    QString out;
    out.reserve(text.size());

    // Adjacent encoded words (separated by nothing but linear white space) are
    // one display run: the white space between them is not shown, and words
    // of the same charset and encoding are decoded as one byte sequence, so a
    // character whose bytes were split over two words comes out whole.
    bool runOpen = false;
    QString runCharset;
    QString runCharsetKey;
    char16_t runEncoding = 0;
    QByteArray runBytes;
    const auto flushRun = [&] {
        if (runOpen)
            out += decodeBytesForCharset(runBytes, runCharset);
        runOpen = false;
        runBytes.clear();
    };

    qsizetype lastEnd = 0;
    QRegularExpressionMatchIterator matches = wordPattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QStringView gap = QStringView(text).mid(lastEnd, match.capturedStart(0) - lastEnd);
        lastEnd = match.capturedEnd(0);

        const char16_t encoding = match.capturedView(2).at(0).toUpper().unicode();
        const QStringView payload = match.capturedView(3);
        std::optional<QByteArray> bytes = encodedWordBytes(encoding, payload);
        if (!bytes) {
            flushRun();
            out += gap;
            out += payload;
            continue;
        }

        const QString charset = match.captured(1);
        const QString charsetKey = normalizedCharsetLabel(charset);
        if (runOpen && isOnlyLinearWhiteSpace(gap)) {
            if (charsetKey == runCharsetKey && encoding == runEncoding) {
                runBytes += *bytes;
                continue;
            }
            flushRun();
        } else {
            flushRun();
            out += gap;
        }
        runOpen = true;
        runCharset = charset;
        runCharsetKey = charsetKey;
        runEncoding = encoding;
        runBytes = std::move(*bytes);
    }
    flushRun();
    out += QStringView(text).mid(lastEnd);
    return out;
}

QString decodeMailHeader(const QString &text)
{
    return repairUtf8Mojibake(decodeMimeWords(text));
}

QString repairUtf8Mojibake(const QString &text)
{
    std::optional<QString> decoded = OctetText::decodeUtf8OfOctetText(text);
    return decoded ? *std::move(decoded) : text;
}

QString decodeBytesForCharset(const QByteArray &bytes, const QString &charset)
{
    Charset resolved = resolveCharset(charset);
    switch (resolved.family) {
    case CharsetFamily::latin1:
        return QString::fromLatin1(bytes);
    case CharsetFamily::ascii:
        return decodeAsciiBytes(bytes);
    case CharsetFamily::table:
        return decodeWithTable(resolved.table, bytes);
    case CharsetFamily::utf8:
        break;
    }
    return OctetText::decodeUtf8Lenient(bytes);
}

std::optional<QString> decodedTransportText(QStringView text, const QString &charset)
{
    Charset resolved = resolveCharset(charset);
    switch (resolved.family) {
    case CharsetFamily::latin1:
        return std::nullopt;  // octet text already is its Latin-1 reading
    case CharsetFamily::table:
        if (text.isEmpty() || hasCharAbove255(text))
            return std::nullopt;
        return decodeWithTable(resolved.table, text.toLatin1());
    case CharsetFamily::ascii:  // UTF-8 octets under an ASCII label still read as UTF-8
    case CharsetFamily::utf8:
        break;
    }
    return OctetText::decodeUtf8OfOctetText(text);
}

QString decodeTransportText(const QString &text, const QString &charset)
{
    std::optional<QString> decoded = decodedTransportText(text, charset);
    return decoded ? *std::move(decoded) : text;
}

QString mimeCharset(const QString &contentType)
{
    // Octet text is read by a scan; other text goes through the pattern,
    // whose Unicode case folding (U+017F for "s") the scan does not repeat.
    if (OctetText::hasCharAbove255(contentType)) {
        static const QRegularExpression charsetPattern(
            QStringLiteral("charset") + EcmaRegex::space + QStringLiteral("*=") + EcmaRegex::space
                + QStringLiteral("*\"?([^\";") + EcmaRegex::whitespaceChars + QStringLiteral("]+)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = charsetPattern.match(contentType);
        if (!match.hasMatch())
            return QStringLiteral("utf-8");
        return OctetText::trimmed(match.capturedView(1)).toString();
    }
    // The first "charset" (any case), white space, "=", white space, an
    // optional quote and at least one character other than a quote, ";" or
    // white space.
    const QStringView text(contentType);
    const qsizetype size = text.size();
    const auto skipSpace = [&](qsizetype at) {
        while (at < size && isEcmaWhitespace(text[at].unicode()))
            ++at;
        return at;
    };
    for (qsizetype at = 0; at + 7 <= size; ++at) {
        if (!AsciiText::startsWithIgnoringCase(text, at, QLatin1StringView("charset")))
            continue;
        qsizetype valueStart = skipSpace(at + 7);
        if (valueStart >= size || text[valueStart] != u'=')
            continue;
        valueStart = skipSpace(valueStart + 1);
        if (valueStart < size && text[valueStart] == u'"')
            ++valueStart;
        qsizetype valueEnd = valueStart;
        while (valueEnd < size && text[valueEnd] != u'"' && text[valueEnd] != u';'
               && !isEcmaWhitespace(text[valueEnd].unicode()))
            ++valueEnd;
        if (valueEnd > valueStart)
            return text.mid(valueStart, valueEnd - valueStart).toString();
    }
    return QStringLiteral("utf-8");
}

QString senderNameFromMailHeader(const QString &from)
{
    const QString decoded = decodeMailHeader(from);

    // The name is the text before the first address in angle brackets: the
    // shortest first-line prefix that is followed by optional white space,
    // "<", at least one character other than ">" and then ">". Searched by
    // hand in one pass (a backtracking pattern is quadratic on long runs of
    // spaces or of "<").
    const qsizetype size = decoded.size();
    const qsizetype lastGreater = decoded.lastIndexOf(u'>');
    qsizetype firstLineEnd = 0;
    while (firstLineEnd < size) {
        const char16_t c = decoded[firstLineEnd].unicode();
        if (c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029)
            break;
        ++firstLineEnd;
    }
    qsizetype nameEnd = -1;
    qsizetype runEnd = -1;  // end of the white-space run that covers i
    for (qsizetype i = 0; i <= firstLineEnd && lastGreater >= 0; ++i) {
        if (runEnd < i) {
            runEnd = i;
            while (runEnd < size && isEcmaWhitespace(decoded[runEnd].unicode()))
                ++runEnd;
        }
        const qsizetype open = runEnd;
        if (open + 1 < size && decoded[open] == u'<' && decoded[open + 1] != u'>' && lastGreater > open + 1) {
            nameEnd = i;
            break;
        }
    }

    QString candidate = nameEnd >= 0 ? decoded.left(nameEnd) : decoded;
    candidate.remove(u'"');
    candidate = candidate.trimmed();
    if (candidate.contains(u'@'))
        return {};
    return candidate;
}

QByteArray quotedPrintableDecodeBytes(QStringView input)
{
    // (A search for CR alone is much faster than one for CR LF.)
    if (input.contains(u'\r') && input.contains(u"\r\n")) {
        const QString lineFeedsOnly = input.toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return OctetText::decodeHexEscapes(lineFeedsOnly, u'=', true);
    }
    return OctetText::decodeHexEscapes(input, u'=', true);
}
