#include "text/octet_text.h"

#include "text/ascii_text.h"
#include "text/ecma_regex.h"
#include "text/utf8_check.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <array>


#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OctetText {

namespace {

// Sixteen-bit units at or above `floor` (a power of two) among eight at `p`.
#if defined(__SSE2__)
bool anyOfEightAtOrAbove(const char16_t *p, char16_t floor)
{
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(~(floor - 1))));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF;
}
#endif

// Whether some unit of the text is at or above `floor` (a power of two).
bool hasUnitAtOrAbove(QStringView text, char16_t floor)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = p + text.size();
#if defined(__SSE2__)
    for (; end - p >= 8; p += 8) {
        if (anyOfEightAtOrAbove(p, floor))
            return true;
    }
#endif
    for (; p < end; ++p) {
        if (*p >= floor)
            return true;
    }
    return false;
}

// Writes the UTF-8 encoding of the code point starting at in[i] (of `size`
// units) at `o` and moves `o` on; returns the units used (see appendUtf8).
qsizetype writeUtf8(const char16_t *in, qsizetype size, qsizetype i, char *&o)
{
    const char16_t c = in[i];
    char32_t cp = c;
    qsizetype used = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
        cp = QChar::surrogateToUcs4(c, in[i + 1]);
        used = 2;
    } else if (QChar::isSurrogate(c)) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        *o++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *o++ = static_cast<char>(0xC0 | (cp >> 6));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (cp >> 12));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return used;
}

} // namespace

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
    QString out(text.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    char16_t *const start = o;
    bool inSpace = false;
    for (const QChar ch : text) {
        if (isSpace(ch.unicode())) {
            inSpace = true;
            continue;
        }
        if (inSpace) {
            *o++ = u' ';
            inSpace = false;
        }
        *o++ = ch.unicode();
    }
    out.truncate(o - start);
    return out;
}

bool isAscii(QStringView text)
{
    return !hasUnitAtOrAbove(text, 0x80);
}

bool hasCharAbove255(QStringView text)
{
    return hasUnitAtOrAbove(text, 0x100);
}

namespace {

// Copies the ASCII octets from `p` on as they are, sixteen at a time, and
// returns where the copy stopped (at a non-ASCII octet, or where fewer than
// sixteen remain). `out` must have room for as many units as octets remain:
// a chunk is written whole, and only its ASCII beginning counts.
const unsigned char *widenAsciiRun(const unsigned char *p, const unsigned char *end, char16_t *&out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(chunk, zero));
        if (const int high = _mm_movemask_epi8(chunk); high != 0) {
            const int ascii = std::countr_zero(unsigned(high));
            p += ascii;
            out += ascii;
            break;
        }
        p += 16;
        out += 16;
    }
#endif
    (void)end;
    return p;
}

// Nothing at the first malformed sequence, unless `lenient`: then each
// maximal invalid subpart becomes one U+FFFD. Written into a buffer of the
// final bound: no sequence yields more UTF-16 units than it has octets.
std::optional<QString> decodeUtf8(QByteArrayView bytes, bool lenient)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    char16_t *const start = o;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            p = widenAsciiRun(p, end, o);
            while (p < end && *p < 0x80)
                *o++ = *p++;
            continue;
        }
        // Two-octet sequences (accented Latin letters) without the general step.
        if (*p >= 0xC2 && *p <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            *o++ = static_cast<char16_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        const Utf8Step step = utf8StepAt(p, end);
        if (step.valid) {
            const char32_t cp = utf8CodePoint(p, step.length);
            if (cp < 0x10000) {
                *o++ = static_cast<char16_t>(cp);
            } else {
                *o++ = QChar::highSurrogate(cp);
                *o++ = QChar::lowSurrogate(cp);
            }
        } else if (lenient) {
            *o++ = QChar::ReplacementCharacter;
        } else {
            return std::nullopt;
        }
        p += step.length;
    }
    out.truncate(o - start);
    return out;
}

} // namespace

char16_t packOctets(QStringView text, char *out)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    char16_t seen = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    __m128i seenUnits = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 8));
        seenUnits = _mm_or_si128(seenUnits, _mm_or_si128(low, high));
        // (Units above 0xFF saturate; `seen` tells the caller so.)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(low, high));
    }
    alignas(16) char16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), seenUnits);
    for (const char16_t lane : lanes)
        seen |= lane;
#endif
    for (; i < size; ++i) {
        seen |= p[i];
        out[i] = char(p[i]);
    }
    return seen;
}

std::optional<QString> decodeUtf8OfOctetText(QStringView octets)
{
    // The octets packed into bytes once, noticing on the way whether any unit
    // is beyond ASCII or beyond an octet; then the byte decoder, which goes
    // through ASCII sixteen at a time.
    QByteArray bytes(octets.size(), Qt::Uninitialized);
    const char16_t seen = packOctets(octets, bytes.data());
    if (seen < 0x80 || seen > 0xFF)
        return std::nullopt;
    return decodeUtf8(bytes, false);
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    return decodeUtf8(bytes, false);
}

QString decodeUtf8Lenient(QByteArrayView bytes)
{
    return *decodeUtf8(bytes, true);
}

namespace {

// Base64 digit values of ASCII characters (both alphabets); the markers
// below for "=", for white space and for everything else.
constexpr unsigned char base64Padding = 64;
constexpr unsigned char base64Space = 65;
constexpr unsigned char base64Invalid = 66;

constexpr auto base64Values = [] {
    std::array<unsigned char, 128> table{};
    table.fill(base64Invalid);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = static_cast<unsigned char>(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = static_cast<unsigned char>(c - 'a' + 26);
    for (int c = '0'; c <= '9'; ++c)
        table[c] = static_cast<unsigned char>(c - '0' + 52);
    table['+'] = table['-'] = 62;
    table['/'] = table['_'] = 63;
    table['='] = base64Padding;
    for (int c = 0; c < 128; ++c) {
        if (isEcmaWhitespace(char16_t(c)))
            table[c] = base64Space;
    }
    return table;
}();

} // namespace

std::optional<QByteArray> decodeBase64Strict(QStringView text, bool skipSpace)
{
    // Validated and decoded in one pass into a buffer of the final size bound
    // (bodies can be tens of megabytes).
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    unsigned char *o = reinterpret_cast<unsigned char *>(out.data());
    const unsigned char *const start = o;
    quint32 group = 0;  // the digits of the current quantum, six bits each
    int digits = 0;     // in the current quantum
    qsizetype padding = 0;
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        // Whole quanta of four digits (the bulk of every line) at a time.
        if (digits == 0 && padding == 0) {
            while (end - p >= 4 && (p[0] | p[1] | p[2] | p[3]) < 128) {
                const unsigned a = base64Values[p[0]], b = base64Values[p[1]], c = base64Values[p[2]],
                               d = base64Values[p[3]];
                if ((a | b | c | d) >= 64)
                    break;  // padding, space or not base64: one character at a time below
                const quint32 quantum = (a << 18) | (b << 12) | (c << 6) | d;
                o[0] = static_cast<unsigned char>(quantum >> 16);
                o[1] = static_cast<unsigned char>(quantum >> 8);
                o[2] = static_cast<unsigned char>(quantum);
                o += 3;
                p += 4;
            }
            if (p == end)
                break;
        }
        const char16_t c = *p++;
        unsigned char value = c < 128 ? base64Values[c] : (isEcmaWhitespace(c) ? base64Space : base64Invalid);
        if (value == base64Space) {
            if (skipSpace)
                continue;
            return std::nullopt;
        }
        if (value == base64Padding) {
            ++padding;
            continue;
        }
        if (value == base64Invalid || padding > 0)
            return std::nullopt;  // not base64, or data after padding
        group = (group << 6) | value;
        if (++digits == 4) {
            *o++ = static_cast<unsigned char>(group >> 16);
            *o++ = static_cast<unsigned char>(group >> 8);
            *o++ = static_cast<unsigned char>(group);
            group = 0;
            digits = 0;
        }
    }
    if ((digits + padding) % 4 != 0 || padding > 2)
        return std::nullopt;
    // A last quantum of two or three digits (one cannot pass the check
    // above) holds one or two octets; bits left over are ignored.
    if (digits == 2) {
        *o++ = static_cast<unsigned char>(group >> 4);
    } else if (digits == 3) {
        *o++ = static_cast<unsigned char>(group >> 10);
        *o++ = static_cast<unsigned char>(group >> 2);
    }
    out.truncate(o - start);
    return out;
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
    qsizetype from = 0;
#if defined(__SSE2__)
    // A line feed and two hyphens after it, for eight positions at a time.
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const __m128i lineFeed = _mm_set1_epi16(u'\n'), hyphen = _mm_set1_epi16(u'-');
    for (; from + 10 <= text.size(); from += 8) {
        const __m128i atLineFeed = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + from)), lineFeed);
        const __m128i first = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + from + 1)), hyphen);
        const __m128i second = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + from + 2)), hyphen);
        if (_mm_movemask_epi8(_mm_and_si128(atLineFeed, _mm_and_si128(first, second))) != 0)
            return true;
    }
#endif
    for (qsizetype at = text.indexOf(u'\n', from); at >= 0; at = text.indexOf(u'\n', at + 1)) {
        if (at + 2 < text.size() && text[at + 1] == u'-' && text[at + 2] == u'-')
            return true;
    }
    return false;
}

SoftBreaksAndDelimiters softBreaksAndDelimiters(QStringView text)
{
    // Both marks sit at a line feed: "=" before it, or two hyphens after it.
    // Only the few places holding a line feed are looked at closely.
    SoftBreaksAndDelimiters found;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    const auto lookAround = [&](qsizetype lineFeed) {
        if (lineFeed > 0 && p[lineFeed - 1] == u'=')
            found.softLineBreak = true;
        if (lineFeed + 2 < size && p[lineFeed + 1] == u'-' && p[lineFeed + 2] == u'-')
            found.lineStartingWithTwoHyphens = true;
        return found.softLineBreak && found.lineStartingWithTwoHyphens;
    };
    qsizetype at = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    for (; at + 8 <= size; at += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(here, lineFeed)));
        while (hits != 0) {
            const int bit = std::countr_zero(hits);
            if (lookAround(at + bit / 2))
                return found;
            hits &= ~(3u << bit);  // both mask bits of that unit
        }
    }
#endif
    for (; at < size; ++at) {
        if (p[at] == u'\n' && lookAround(at))
            return found;
    }
    return found;
}

QString withoutStrayDelimiterLines(const QString &body)
{
    if (!hasLineStartingWithTwoHyphens(body))
        return body;
    static const QRegularExpression strayDelimiter(QStringLiteral("\\n--[A-Za-z0-9=_./+-]+--?") + EcmaRegex::space
                                                   + QStringLiteral("*"));
    return QString(body).replace(strayDelimiter, QStringLiteral("\n"));
}

qsizetype indexOfPair(QStringView text, qsizetype from, char16_t first, char16_t second)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype at = std::max<qsizetype>(from, 0);
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi16(static_cast<short>(first));
    const __m128i seconds = _mm_set1_epi16(static_cast<short>(second));
    for (; at + 9 <= size; at += 8) {
        const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at)), firsts);
        const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at + 1)), seconds);
        if (const int hits = _mm_movemask_epi8(_mm_and_si128(a, b)); hits != 0)
            return at + std::countr_zero(unsigned(hits)) / 2;
    }
#endif
    for (; at + 1 < size; ++at) {
        if (s[at] == first && s[at + 1] == second)
            return at;
    }
    return -1;
}

QString withoutSoftLineBreaks(QStringView text)
{
    const char16_t *in = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype at = indexOfPair(text, 0, u'=', u'\n');
    if (at < 0)
        return text.toString();
    QString out(size, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    char16_t *const start = o;
    qsizetype copied = 0;  // input before this is in `out`
    while (at >= 0) {
        // Left to right: in "==\n" the second "=" is the one dropped.
        o = std::copy(in + copied, in + at, o);
        copied = at + 2;
        at = indexOfPair(text, copied, u'=', u'\n');
    }
    o = std::copy(in + copied, in + size, o);
    out.truncate(o - start);
    return out;
}

QByteArray decodeHexEscapes(QStringView text, char16_t escape, bool softLineBreaks)
{
    // ASCII and escapes never grow; each other character takes at most three
    // octets per UTF-16 unit. The buffer is sized for ASCII and grows, rarely.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *o = out.data();
    char *limit = o + out.size();
    const char16_t *in = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
#if defined(__SSE2__)
        // Runs of eight ASCII characters without the escape, narrowed at once.
        if (const __m128i escapes = _mm_set1_epi16(static_cast<short>(escape)); limit - o >= 8) {
            while (size - i >= 8 && limit - o >= 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
                const __m128i special = _mm_or_si128(
                    _mm_cmpeq_epi16(units, escapes),
                    _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                                  _mm_setzero_si128()),
                                  _mm_set1_epi8(-1)));
                // All eight are written; only those before the first special one count.
                _mm_storel_epi64(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(units, units));
                const unsigned mask = unsigned(_mm_movemask_epi8(special));
                if (mask != 0) {
                    const int plain = std::countr_zero(mask) / 2;
                    o += plain;
                    i += plain;
                    break;
                }
                o += 8;
                i += 8;
            }
            if (i >= size)
                break;
        }
#endif
        const char16_t c = in[i];
        if (c < 0x80 && c != escape) {
            *o++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (c == escape) {
            if (softLineBreaks && i + 1 < size && in[i + 1] == u'\n') {
                i += 2;
                continue;
            }
            if (i + 2 < size) {
                const int high = AsciiText::hexValue(in[i + 1]);
                const int low = AsciiText::hexValue(in[i + 2]);
                if (high >= 0 && low >= 0) {
                    *o++ = static_cast<char>(high * 16 + low);
                    i += 3;
                    continue;
                }
            }
            if (c < 0x80) {
                *o++ = static_cast<char>(c);
                ++i;
                continue;
            }
        }
        // Room for this character's octets and the rest of the text as ASCII.
        if (limit - o < 4 + (size - i)) {
            const qsizetype written = o - out.data();
            out.resize(written + 4 + 2 * (size - i));
            o = out.data() + written;
            limit = out.data() + out.size();
        }
        i += writeUtf8(in, size, i, o);
    }
    out.truncate(o - out.constData());
    return out;
}

qsizetype appendUtf8(QByteArray &out, QStringView text, qsizetype i)
{
    char octets[4];
    char *o = octets;
    const qsizetype used = writeUtf8(reinterpret_cast<const char16_t *>(text.utf16()), text.size(), i, o);
    out.append(octets, o - octets);
    return used;
}

} // namespace OctetText
