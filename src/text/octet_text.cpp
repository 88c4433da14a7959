#include "text/octet_text.h"

#include "text/ascii_text.h"
#include "text/ecma_regex.h"
#include "text/utf8_check.h"

#include <QRegularExpression>

namespace OctetText {

QStringView trimmedLeft(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && isSpace(text[start].unicode()))
        ++start;
    return text.mid(start);
}

QStringView trimmedRight(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && isSpace(text[end - 1].unicode()))
        --end;
    return text.left(end);
}

QStringView trimmed(QStringView text)
{
    return trimmedRight(trimmedLeft(text));
}

QString trimmedString(const QString &text)
{
    const QStringView view = trimmed(text);
    if (view.size() == text.size())
        return text;  // shares the data, no copy
    return view.toString();
}

QString simplified(QStringView text)
{
    text = trimmed(text);
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (const QChar ch : text) {
        if (isSpace(ch.unicode())) {
            inSpace = true;
            continue;
        }
        if (inSpace) {
            out.append(u' ');
            inSpace = false;
        }
        out.append(ch);
    }
    return out;
}

bool isAscii(QStringView text)
{
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool hasCharAbove255(QStringView text)
{
    for (const QChar ch : text) {
        if (ch.unicode() > 0xFF)
            return true;
    }
    return false;
}

namespace {

void appendCodePoint(QString &out, char32_t cp)
{
    if (cp < 0x10000) {
        out.append(QChar(static_cast<char16_t>(cp)));
    } else {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    }
}

// Nothing at the first malformed sequence, unless `lenient`: then each
// maximal invalid subpart becomes one U+FFFD.
std::optional<QString> decodeUtf8(QByteArrayView bytes, bool lenient)
{
    QString out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *end = p + bytes.size();
    while (p < end) {
        const Utf8Step step = utf8StepAt(p, end);
        if (step.valid)
            appendCodePoint(out, utf8CodePoint(p, step.length));
        else if (lenient)
            appendCodePoint(out, 0xFFFD);
        else
            return std::nullopt;
        p += step.length;
    }
    return out;
}

} // namespace

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    return decodeUtf8(bytes, false);
}

QString decodeUtf8Lenient(QByteArrayView bytes)
{
    return *decodeUtf8(bytes, true);
}

std::optional<QByteArray> decodeBase64Strict(QStringView text, bool skipSpace)
{
    // Validated and mapped to the standard alphabet in one pass into a
    // buffer of the final size bound (bodies can be tens of megabytes).
    QByteArray standard(text.size(), Qt::Uninitialized);
    char *out = standard.data();
    qsizetype padding = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (skipSpace && isEcmaWhitespace(c))
            continue;
        if (c == u'=') {
            ++padding;
            *out++ = '=';
            continue;
        }
        if (padding > 0)
            return std::nullopt;  // data after padding
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+'
            || c == u'/')
            *out++ = static_cast<char>(c);
        else if (c == u'-')
            *out++ = '+';
        else if (c == u'_')
            *out++ = '/';
        else
            return std::nullopt;
    }
    standard.truncate(out - standard.constData());
    if (standard.size() % 4 != 0 || padding > 2)
        return std::nullopt;
    return QByteArray::fromBase64(standard);
}

qsizetype endOfFirstBlankLineRun(QStringView text)
{
    const qsizetype size = text.size();
    qsizetype from = 0;
    while (true) {
        const qsizetype lineBreak = text.indexOf(u'\n', from);
        if (lineBreak < 0)
            return -1;
        qsizetype lastBreak = -1;
        qsizetype at = lineBreak + 1;
        for (; at < size && isEcmaWhitespace(text[at].unicode()); ++at) {
            if (text[at] == u'\n')
                lastBreak = at;
        }
        if (lastBreak >= 0)
            return lastBreak + 1;
        from = at;
    }
}

bool hasLineStartingWithTwoHyphens(QStringView text)
{
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) {
        if (at + 2 < text.size() && text[at + 1] == u'-' && text[at + 2] == u'-')
            return true;
    }
    return false;
}

QString withoutStrayDelimiterLines(const QString &body)
{
    if (!hasLineStartingWithTwoHyphens(body))
        return body;
    static const QRegularExpression strayDelimiter(QStringLiteral("\\n--[A-Za-z0-9=_./+-]+--?") + EcmaRegex::space
                                                   + QStringLiteral("*"));
    return QString(body).replace(strayDelimiter, QStringLiteral("\n"));
}

QString withoutSoftLineBreaks(const QString &text)
{
    const QStringView view(text);
    qsizetype at = view.indexOf(u'=');
    while (at >= 0 && !(at + 1 < view.size() && view[at + 1] == u'\n'))
        at = view.indexOf(u'=', at + 1);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (; at >= 0; at = view.indexOf(u'=', at + 1)) {
        if (at + 1 < view.size() && view[at + 1] == u'\n') {
            out += view.mid(copied, at - copied);
            copied = at + 2;
            ++at;
        }
    }
    out += view.mid(copied);
    return out;
}

QByteArray decodeHexEscapes(QStringView text, char16_t escape, bool softLineBreaks)
{
    QByteArray out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t c = text[i].unicode();
        if (c == escape) {
            if (softLineBreaks && i + 1 < size && text[i + 1] == u'\n') {
                i += 2;
                continue;
            }
            if (i + 2 < size) {
                const int high = AsciiText::hexValue(text[i + 1].unicode());
                const int low = AsciiText::hexValue(text[i + 2].unicode());
                if (high >= 0 && low >= 0) {
                    out.append(static_cast<char>(high * 16 + low));
                    i += 3;
                    continue;
                }
            }
        }
        if (c < 0x80) {
            out.append(static_cast<char>(c));
            ++i;
        } else {
            i += appendUtf8(out, text, i);
        }
    }
    return out;
}

qsizetype appendUtf8(QByteArray &out, QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    char32_t cp = c;
    qsizetype used = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        cp = QChar::surrogateToUcs4(c, text[i + 1].unicode());
        used = 2;
    } else if (QChar::isSurrogate(c)) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out.append(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.append(static_cast<char>(0xC0 | (cp >> 6)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(static_cast<char>(0xE0 | (cp >> 12)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (cp >> 18)));
        out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return used;
}

} // namespace OctetText
