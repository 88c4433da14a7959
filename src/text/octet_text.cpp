#include "text/octet_text.h"

#include "text/ecma_regex.h"

#include <QRegularExpression>

namespace OctetText {

bool isSpace(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    if (c <= 0xFF)
        return false;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isEcmaSpace(char16_t c)
{
    return c == 0xA0 || isSpace(c);
}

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

// Length of the well-formed UTF-8 sequence at bytes[i] and its code point, or
// the length of the maximal invalid subpart (at least 1) with valid = false.
struct Utf8Step {
    qsizetype length;
    char32_t codePoint;
    bool valid;
};

Utf8Step utf8StepAt(QByteArrayView bytes, qsizetype i)
{
    const auto byteAt = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byteAt(i);
    if (lead < 0x80)
        return {1, lead, true};

    int needed = 0;
    char32_t cp = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lower = 0xA0;  // overlong
        else if (lead == 0xED)
            upper = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lower = 0x90;  // overlong
        else if (lead == 0xF4)
            upper = 0x8F;  // above U+10FFFF
    } else {
        return {1, 0, false};
    }

    qsizetype k = i + 1;
    for (int n = 0; n < needed; ++n, ++k) {
        if (k >= bytes.size())
            return {k - i, 0, false};
        const unsigned char b = byteAt(k);
        if (b < lower || b > upper)
            return {k - i, 0, false};
        lower = 0x80;
        upper = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {k - i, cp, true};
}

void appendCodePoint(QString &out, char32_t cp)
{
    if (cp < 0x10000) {
        out.append(QChar(static_cast<char16_t>(cp)));
    } else {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    }
}

} // namespace

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const Utf8Step step = utf8StepAt(bytes, i);
        if (!step.valid)
            return std::nullopt;
        appendCodePoint(out, step.codePoint);
        i += step.length;
    }
    return out;
}

QString decodeUtf8Lenient(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const Utf8Step step = utf8StepAt(bytes, i);
        appendCodePoint(out, step.valid ? step.codePoint : char32_t(0xFFFD));
        i += step.length;
    }
    return out;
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
        if (skipSpace && isEcmaSpace(c))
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
        for (; at < size && isEcmaSpace(text[at].unicode()); ++at) {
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

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace OctetText
