#include "text/json_text.h"

#include "text/ascii_text.h"
#include "text/utf8_check.h"

#include <QChar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include <limits>
#include <vector>

namespace jsontext {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(QByteArray &out, char16_t unit)
{
    const char escape[6] = {'\\', 'u', hexDigits[(unit >> 12) & 0xF], hexDigits[(unit >> 8) & 0xF],
                            hexDigits[(unit >> 4) & 0xF], hexDigits[unit & 0xF]};
    out.append(escape, 6);
}

// Characters that can be copied to the output byte for byte.
inline bool isPlainAscii(char16_t c)
{
    return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\';
}

// The end of the run of characters from `i` that are written as they are
// (see isPlainAscii), eight at a time where it can.
qsizetype plainAsciiRunEnd(const char16_t *s, qsizetype i, qsizetype n)
{
#if defined(__SSE2__)
    // Plain: 0x20 <= c < 0x80 and neither '"' nor '\\'. As signed 16-bit
    // lanes, c - 0x20 (biased) must stay below 0x60.
    const __m128i limit = _mm_set1_epi16(short(0x8000 + 0x60 - 1));
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    while (n - i >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // (c - 0x20) as unsigned, compared as signed after flipping the top bit.
        const __m128i shifted = _mm_sub_epi16(_mm_xor_si128(v, _mm_set1_epi16(short(0x8000))), _mm_set1_epi16(0x20));
        __m128i bad = _mm_cmpgt_epi16(shifted, limit);
        bad = _mm_or_si128(bad, _mm_cmpeq_epi16(v, quote));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi16(v, backslash));
        if (const int mask = _mm_movemask_epi8(bad))
            return i + __builtin_ctz(unsigned(mask)) / 2;
        i += 8;
    }
#endif
    while (i < n && isPlainAscii(s[i]))
        ++i;
    return i;
}

// Narrows `count` ASCII characters to bytes.
void narrowAscii(const char16_t *s, qsizetype count, char *dst)
{
    qsizetype k = 0;
#if defined(__SSE2__)
    for (; count - k >= 16; k += 16) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; k < count; ++k)
        dst[k] = char(s[k]);
}

#if defined(__SSE2__)
// The bytes of a block that end or interrupt a string's plain run: quotes,
// backslashes and control characters.
__m128i stringSpecials(__m128i v)
{
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    // Unsigned v <= 0x1F exactly when max(v, 0x1F) == 0x1F.
    return _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl));
}
#endif

// The first byte in [p, end) that ends a plain run inside a string literal:
// the quote, a backslash or a control character. Cache files hold hundreds of
// megabytes of string content, so this scans sixteen bytes at a time.
const char *findStringSpecial(const char *p, const char *end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        if (const int mask = _mm_movemask_epi8(stringSpecials(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)))))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20)
            return p;
        ++p;
    }
    return end;
}

// The characters that may follow a backslash as a two-character escape.
constexpr bool isShortEscape(unsigned char c)
{
    return c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't';
}

// The length of the well-formed escape at p (p[0] is the backslash), or 0.
inline int escapeLength(const char *p, const char *end)
{
    if (end - p < 2)
        return 0;
    const auto next = static_cast<unsigned char>(p[1]);
    if (next != 'u')
        return isShortEscape(next) ? 2 : 0;
    if (end - p < 6)
        return 0;
    for (int k = 2; k < 6; ++k) {
        if (AsciiText::hexValue(static_cast<unsigned char>(p[k])) < 0)
            return 0;
    }
    return 6;
}

// What one pass over a literal's content found: where it closes, and what
// decoding it will have to deal with.
struct LiteralScan {
    const char *close = nullptr;  // the closing quote; null when malformed
    const char *stop = nullptr;   // where a malformed literal was found out
    bool escapes = false;
    bool nonAscii = false;
};

// Scans the content of a literal from p (just after its opening quote):
// control characters and malformed escapes make it malformed. UTF-8 is left
// to the decoder.
LiteralScan scanLiteral(const char *p, const char *end)
{
    LiteralScan scan;
    unsigned high = 0;
#if defined(__SSE2__)
    // Every special of a block is dealt with from its mask: escapes come
    // every few dozen bytes in stored texts (a line break on every line), too
    // often to load the block again for each.
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        auto mask = unsigned(_mm_movemask_epi8(stringSpecials(v)));
        const auto topBits = unsigned(_mm_movemask_epi8(v));
        int next = 16;  // where the scan goes on, from the block's start
        while (mask != 0) {
            const int at = __builtin_ctz(mask);
            const auto c = static_cast<unsigned char>(p[at]);
            if (c == '"') {
                scan.close = p + at;
                scan.nonAscii = (high | (topBits & ((1u << at) - 1))) != 0;
                return scan;
            }
            const int length = c < 0x20 ? 0 : escapeLength(p + at, end);
            if (length == 0) {
                scan.stop = p + at;
                return scan;
            }
            scan.escapes = true;
            next = at + length;
            if (next >= 16)
                break;
            mask &= ~((1u << next) - 1);  // the escaped characters are content
            next = 16;
        }
        // (An escape's characters are ASCII: their top bits are clear.)
        high |= topBits;
        p += next;
    }
#endif
    for (;;) {
        while (p < end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            high |= c & 0x80;
            ++p;
        }
        scan.stop = p;
        if (p >= end)
            return scan;  // unterminated
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            scan.close = p;
            scan.nonAscii = high != 0;
            return scan;
        }
        if (c < 0x20)
            return scan;
        const int length = escapeLength(p, end);
        if (length == 0)
            return scan;
        scan.escapes = true;
        p += length;
    }
}

// The character a well-formed two-character escape stands for (`escape` is
// its second character, not 'u').
inline char shortEscapeCharacter(unsigned char escape)
{
    switch (escape) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return char(escape);  // the quote, backslash and slash
    }
}

// The UTF-16 unit of a well-formed \uXXXX escape, from its four digits at hex.
inline int unicodeEscapeUnit(const unsigned char *hex)
{
    return (AsciiText::hexValue(hex[0]) << 12) | (AsciiText::hexValue(hex[1]) << 8)
           | (AsciiText::hexValue(hex[2]) << 4) | AsciiText::hexValue(hex[3]);
}

// Decodes the content of a literal, [b, e) with its escapes known to be
// well-formed, onto d, which has room for e - b units (no byte sequence
// yields more UTF-16 units than it has bytes). Answers the number of units,
// or -1 when the text is not valid UTF-8. Sixteen bytes are widened at a time
// up to the next backslash or non-ASCII byte; those are taken one by one.
qsizetype decodeLiteral(const unsigned char *b, const unsigned char *e, char16_t *d)
{
    qsizetype n = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i backslash = _mm_set1_epi8('\\');
#endif
    for (;;) {
#if defined(__SSE2__)
        // Whole blocks are stored even when they hold a special: the units
        // past it are written again. With sixteen bytes left, n + 16 stays
        // within the room (n never exceeds the bytes consumed).
        while (e - b >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + n), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + n + 8), _mm_unpackhi_epi8(v, zero));
            const auto mask = unsigned(_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash)));
            if (mask == 0) {
                b += 16;
                n += 16;
                continue;
            }
            const int at = __builtin_ctz(mask);
            b += at;
            n += at;
            break;
        }
#endif
        if (b >= e)
            return n;
        const unsigned char c = *b;
        if (c < 0x80 && c != '\\') {
            d[n++] = c;
            ++b;
        } else if (c == '\\') {
            const unsigned char escape = b[1];
            b += 2;
            if (escape == 'u') {
                d[n++] = char16_t(unicodeEscapeUnit(b));
                b += 4;
            } else {
                d[n++] = char16_t(shortEscapeCharacter(escape));
            }
        } else if (c >= 0xC2 && c <= 0xDF && e - b >= 2 && (b[1] & 0xC0) == 0x80) {
            // Two-byte sequences (Latin letters with accents) are most of the
            // non-ASCII text: decoded here without the general step.
            d[n++] = char16_t(((c & 0x1F) << 6) | (b[1] & 0x3F));
            b += 2;
        } else {
            // A sequence cannot run into a backslash or the closing quote:
            // those are ASCII, never continuation bytes.
            const Utf8Step step = utf8StepAt(b, e);
            if (!step.valid)
                return -1;
            const char32_t cp = utf8CodePoint(b, step.length);
            if (cp < 0x10000) {
                d[n++] = char16_t(cp);
            } else {
                d[n++] = QChar::highSurrogate(cp);
                d[n++] = QChar::lowSurrogate(cp);
            }
            b += step.length;
        }
    }
}

// How a literal read straight into Latin-1 octets ended.
enum class Latin1Literal {
    closed,       // at its closing quote: every character fitted
    beyondLatin1, // a character past Latin-1, or UTF-8 left to decodeLiteral to judge
    malformed,    // a control character, a malformed escape, or no closing quote
};

// Octets decoded so far on this thread; kept between literals, but not when
// one large literal made it large.
class Latin1Scratch {
public:
    char *reserve(qsizetype at, qsizetype more)
    {
        if (at + more > qsizetype(bytes_.size()))
            bytes_.resize(std::max<std::size_t>(std::size_t(at + more), 2 * bytes_.size()));
        return bytes_.data();
    }
    const char *data() const { return bytes_.data(); }
    qsizetype size() const { return qsizetype(bytes_.size()); }
    void release()
    {
        if (bytes_.size() > keptBytes)
            std::vector<char>().swap(bytes_);
    }

private:
    static constexpr std::size_t keptBytes = 1 << 20;
    std::vector<char> bytes_ = std::vector<char>(64 * 1024);
};

// Reads the content of a literal from b (just after its opening quote) onto
// scratch as Latin-1 octets, in one pass that also judges it: the
// outcome, with the octets' count in n and the closing quote in close. ASCII
// is copied sixteen bytes at a time; the two-byte UTF-8 of U+0080..U+00FF
// and \u00XX escapes are the only other characters taken.
Latin1Literal readLiteralAsLatin1(const unsigned char *b, const unsigned char *e, Latin1Scratch &scratch,
                                  qsizetype &n, const unsigned char *&close)
{
    // Each step writes at most sixteen octets at d + count, and there is room
    // for 32 as long as count stays within `roomy`: the buffer's size is looked
    // at again only when count goes past it. (Locals, so that the vector stores
    // cannot be taken to change them.)
    constexpr qsizetype stepRoom = 32;
    qsizetype count = 0;
    char *d = scratch.reserve(0, stepRoom);
    qsizetype roomy = scratch.size() - stepRoom;
    for (;;) {
#if defined(__SSE2__)
        while (e - b >= 16) {
            if (count > roomy) {
                d = scratch.reserve(count, stepRoom);
                roomy = scratch.size() - stepRoom;
            }
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + count), v);
            const auto mask = unsigned(_mm_movemask_epi8(v) | _mm_movemask_epi8(stringSpecials(v)));
            if (mask == 0) {
                b += 16;
                count += 16;
                continue;
            }
            const int at = __builtin_ctz(mask);
            b += at;
            count += at;
            break;
        }
#endif
        n = count;  // as far as it went, whatever the outcome
        if (b >= e)
            return Latin1Literal::malformed;  // no closing quote
        if (count > roomy) {
            d = scratch.reserve(count, stepRoom);
            roomy = scratch.size() - stepRoom;
        }
        const unsigned char c = *b;
        if (c == '"') {
            close = b;
            return Latin1Literal::closed;
        }
        if (c < 0x20)
            return Latin1Literal::malformed;
        if (c == '\\') {
            const int length = escapeLength(reinterpret_cast<const char *>(b), reinterpret_cast<const char *>(e));
            if (length == 0)
                return Latin1Literal::malformed;
            if (length == 6) {
                const int unit = unicodeEscapeUnit(b + 2);
                if (unit > 0xFF)
                    return Latin1Literal::beyondLatin1;
                d[count++] = char(unit);
            } else {
                d[count++] = shortEscapeCharacter(b[1]);
            }
            b += length;
        } else if (c < 0x80) {
            d[count++] = char(c);
            ++b;
        } else if ((c == 0xC2 || c == 0xC3) && e - b >= 2 && (b[1] & 0xC0) == 0x80) {
            d[count++] = char(((c & 0x1F) << 6) | (b[1] & 0x3F));
            b += 2;
        } else {
            return Latin1Literal::beyondLatin1;
        }
    }
}

// Cuts a decoded string to its length. The buffer was sized for the worst
// case (a UTF-16 unit per byte); escapes and multi-byte sequences leave room over,
// which is given back when it is worth it: a restored cache is mostly such
// strings, and the slack would stay for the session.
void fitDecoded(QString &result, qsizetype n)
{
    const qsizetype slack = result.size() - n;
    result.truncate(n);
    if (slack >= 32)
        result.squeeze();
}

} // namespace

LiteralPieceScan scanLiteralPiece(QByteArrayView piece, bool lastPiece)
{
    const char *begin = piece.data();
    const char *end = begin + piece.size();
    const LiteralScan scan = scanLiteral(begin, end);
    if (scan.close)
        return {LiteralPieceScan::Outcome::closed, scan.close - begin};
    // The longest escape, \uXXXX, has six characters: one that begins
    // closer to the end than that may just be cut off.
    constexpr qsizetype longestEscape = 6;
    if (!lastPiece && end - scan.stop < longestEscape && (scan.stop == end || *scan.stop == '\\')
        && scan.stop > begin)
        return {LiteralPieceScan::Outcome::goesOn, scan.stop - begin};
    return {LiteralPieceScan::Outcome::malformed, scan.stop - begin};
}

namespace {

// The characters of a JSON string literal, without its quotes.
void appendStringContent(QByteArray &out, QStringView text)
{
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    // Characters written otherwise than as themselves gather here and go to
    // `out` in one append per stretch (one call per escape is most of the
    // cost of a raw source, with its "\r\n" on every line).
    char pending[256];
    int used = 0;
    const auto flush = [&] {
        out.append(pending, used);
        used = 0;
    };
    const auto put = [&](const char *bytes, int count) {
        std::memcpy(pending + used, bytes, size_t(count));
        used += count;
    };
    const auto putEscape = [&](char16_t unit) {
        const char escape[6] = {'\\', 'u', hexDigits[(unit >> 12) & 0xF], hexDigits[(unit >> 8) & 0xF],
                                hexDigits[(unit >> 4) & 0xF], hexDigits[unit & 0xF]};
        put(escape, 6);
    };
    qsizetype i = 0;
    while (i < n) {
        qsizetype run = plainAsciiRunEnd(s, i, n);
        if (run > i) {
            if (used)
                flush();
            // Plain ASCII: narrow the run in place at the end of the buffer.
            const qsizetype at = out.size();
            out.resize(at + (run - i));
            narrowAscii(s + i, run - i, out.data() + at);
            i = run;
            continue;
        }
        if (used > int(sizeof pending) - 6)
            flush();
        const char16_t c = s[i];
        switch (c) {
        case u'"': put("\\\"", 2); ++i; continue;
        case u'\\': put("\\\\", 2); ++i; continue;
        case u'\n': put("\\n", 2); ++i; continue;
        case u'\r': put("\\r", 2); ++i; continue;
        case u'\t': put("\\t", 2); ++i; continue;
        case u'\b': put("\\b", 2); ++i; continue;
        case u'\f': put("\\f", 2); ++i; continue;
        default: break;
        }
        if (c < 0x20) {
            putEscape(c);
            ++i;
        } else if (c < 0x800) {
            const char bytes[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
            put(bytes, 2);
            ++i;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1]);
            const char bytes[4] = {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)),
                                   char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
            put(bytes, 4);
            i += 2;
        } else if (QChar::isSurrogate(c)) {
            // An unpaired surrogate has no UTF-8 form; the escape keeps it exactly.
            putEscape(c);
            ++i;
        } else {
            const char bytes[3] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                                   char(0x80 | (c & 0x3F))};
            put(bytes, 3);
            ++i;
        }
    }
    if (used)
        flush();
}

} // namespace

void appendString(QByteArray &out, QStringView text)
{
    out.reserve(out.size() + text.size() + 2);
    out.append('"');
    appendStringContent(out, text);
    out.append('"');
}

void appendLatin1String(QByteArray &out, QByteArrayView latin1)
{
    out.reserve(out.size() + latin1.size() + 2);
    out.append('"');
    // Widened a piece at a time into a buffer of UTF-16 (no Latin-1
    // character is a surrogate, so any cut is safe), then written exactly as
    // appendString writes it.
    constexpr qsizetype piece = 4096;
    char16_t wide[piece];
    for (qsizetype at = 0; at < latin1.size(); at += piece) {
        const qsizetype count = std::min(piece, latin1.size() - at);
        const uchar *from = reinterpret_cast<const uchar *>(latin1.data()) + at;
        for (qsizetype k = 0; k < count; ++k)
            wide[k] = from[k];
        appendStringContent(out, QStringView(wide, count));
    }
    out.append('"');
}

bool isCanonicalLatin1Literal(QByteArrayView literal)
{
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        return false;
    const char *p = literal.data() + 1;
    const char *end = literal.data() + literal.size() - 1;
    // A literal that reads at all holds no bare control character or quote,
    // and writes every other character as itself (ASCII) or as its one UTF-8
    // form: only its escapes can differ from what the writer writes.
    while (const char *escape = static_cast<const char *>(std::memchr(p, '\\', size_t(end - p)))) {
        if (end - escape < 2)
            return false;
        switch (escape[1]) {
        case '"': case '\\': case 'n': case 'r': case 't': case 'b': case 'f':
            p = escape + 2;
            continue;
        case 'u':
            break;
        default:
            return false;  // a solidus written escaped
        }
        // The six-character form only for the other control characters, in
        // lower-case hex.
        if (end - escape < 6 || escape[2] != '0' || escape[3] != '0' || (escape[4] != '0' && escape[4] != '1'))
            return false;
        const int high = escape[4] - '0';
        const int low = AsciiText::hexValue(uchar(escape[5]));
        if (low < 0 || (escape[5] >= 'A' && escape[5] <= 'F'))
            return false;
        const int value = high * 16 + low;
        if (value == '\n' || value == '\r' || value == '\t' || value == '\b' || value == '\f')
            return false;
        p = escape + 6;
    }
    return true;
}

void appendStringList(QByteArray &out, const QStringList &list)
{
    out.append('[');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendString(out, list.at(i));
    }
    out.append(']');
}

void appendUtf8String(QByteArray &out, QByteArrayView utf8)
{
    out.reserve(out.size() + utf8.size() + utf8.size() / 32 + 2);
    out.append('"');
    appendUtf8StringContent(out, utf8);
    out.append('"');
}

void appendUtf8StringContent(QByteArray &out, QByteArrayView utf8)
{
    out.reserve(out.size() + utf8.size() + utf8.size() / 32);
    const char *p = utf8.data();
    const char *end = p + utf8.size();
    while (p < end) {
        const char *run = p;
        p = findStringSpecial(p, end);
        out.append(run, p - run);
        if (p == end)
            break;
        const char c = *p++;
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        default: appendUnicodeEscape(out, char16_t(static_cast<unsigned char>(c))); break;
        }
    }
}

void Reader::skipSpace()
{
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
        ++p_;
}

bool Reader::consume(char c)
{
    skipSpace();
    if (p_ < end_ && *p_ == c) {
        ++p_;
        return true;
    }
    return false;
}

Kind Reader::peek()
{
    if (failed_)
        return Kind::invalid;
    skipSpace();
    if (p_ >= end_)
        return Kind::invalid;
    switch (*p_) {
    case '{': return Kind::object;
    case '[': return Kind::array;
    case '"': return Kind::string;
    case 't':
    case 'f': return Kind::boolean;
    case 'n': return Kind::null;
    default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))
            return Kind::number;
        return Kind::invalid;
    }
}

bool Reader::beginObject()
{
    if (failed_ || firstFlags_.size() >= maxDepth || !consume('{'))
        return fail();
    firstFlags_.append('1');
    return true;
}

std::optional<QString> Reader::nextKey()
{
    if (failed_ || firstFlags_.isEmpty()) {
        fail();
        return std::nullopt;
    }
    const bool first = firstFlags_.back() == '1';
    if (consume('}')) {
        // "{,}" style input ends here only when nothing was read.
        firstFlags_.chop(1);
        return std::nullopt;
    }
    if (!first && !consume(',')) {
        fail();
        return std::nullopt;
    }
    firstFlags_.back() = '0';
    skipSpace();
    auto key = readString();
    if (!key || !consume(':')) {
        fail();
        return std::nullopt;
    }
    return key;
}

bool Reader::beginArray()
{
    if (failed_ || firstFlags_.size() >= maxDepth || !consume('['))
        return fail();
    firstFlags_.append('1');
    return true;
}

bool Reader::nextElement()
{
    if (failed_ || firstFlags_.isEmpty())
        return fail();
    const bool first = firstFlags_.back() == '1';
    if (consume(']')) {
        firstFlags_.chop(1);
        return false;
    }
    if (!first && !consume(','))
        return fail();
    firstFlags_.back() = '0';
    skipSpace();
    if (p_ >= end_ || *p_ == ']')
        return fail();  // a trailing comma
    return true;
}

std::optional<QString> Reader::readString()
{
    if (failed_ || !consume('"')) {
        fail();
        return std::nullopt;
    }
    const char *start = p_;
    const LiteralScan scan = scanLiteral(start, end_);
    if (!scan.close) {
        fail();
        return std::nullopt;
    }
    p_ = scan.close + 1;
    const qsizetype length = scan.close - start;
    if (!scan.escapes && !scan.nonAscii)
        return QString::fromLatin1(start, length);
    QString result(length, Qt::Uninitialized);
    const qsizetype n = decodeLiteral(reinterpret_cast<const unsigned char *>(start),
                                      reinterpret_cast<const unsigned char *>(scan.close),
                                      reinterpret_cast<char16_t *>(result.data()));
    if (n < 0) {
        fail();
        return std::nullopt;
    }
    fitDecoded(result, n);
    return result;
}

std::optional<PackedText> Reader::readPackedString()
{
    if (failed_ || !consume('"')) {
        fail();
        return std::nullopt;
    }
    const char *start = p_;
    thread_local Latin1Scratch scratch;
    qsizetype n = 0;
    const unsigned char *close = nullptr;
    const Latin1Literal outcome = readLiteralAsLatin1(reinterpret_cast<const unsigned char *>(start),
                                                      reinterpret_cast<const unsigned char *>(end_), scratch, n, close);
    std::optional<PackedText> result;
    switch (outcome) {
    case Latin1Literal::closed:
        p_ = reinterpret_cast<const char *>(close) + 1;
        result = PackedText::fromLatin1(QByteArray(scratch.data(), n));
        break;
    case Latin1Literal::beyondLatin1:
        // readString judges the whole literal again, and decodes it wide.
        p_ = start - 1;  // at the opening quote again
        if (std::optional<QString> wide = readString())
            result = PackedText(*wide);
        break;
    case Latin1Literal::malformed:
        fail();
        break;
    }
    scratch.release();
    return result;
}

std::optional<QByteArray> Reader::readUtf8String()
{
    skipSpace();
    const char *start = p_;
    if (!skipString())
        return std::nullopt;
    // skipString checked the escapes' shape; resolve them, checking the
    // UTF-8 of the runs between them.
    const char *p = start + 1;
    const char *end = p_ - 1;
    QByteArray out;
    out.reserve(end - p);
    const auto appendCodePoint = [&out](char32_t cp) {
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            const char b[2] = {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F))};
            out.append(b, 2);
        } else if (cp < 0x10000) {
            const char b[3] = {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
            out.append(b, 3);
        } else {
            const char b[4] = {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)),
                               char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
            out.append(b, 4);
        }
    };
    const auto hex4 = [](const char *h) {
        const auto digit = [h](int k) { return AsciiText::hexValue(uchar(h[k])); };
        return char16_t((digit(0) << 12) | (digit(1) << 8) | (digit(2) << 4) | digit(3));
    };
    while (p < end) {
        const char *run = p;
        const auto *escape = static_cast<const char *>(std::memchr(p, '\\', end - p));
        p = escape ? escape : end;
        if (!isValidUtf8Text(QByteArrayView(run, p - run))) {
            fail();
            return std::nullopt;
        }
        out.append(run, p - run);
        if (p >= end)
            break;
        const char e = p[1];
        p += 2;
        switch (e) {
        case 'b': out.append('\b'); break;
        case 'f': out.append('\f'); break;
        case 'n': out.append('\n'); break;
        case 'r': out.append('\r'); break;
        case 't': out.append('\t'); break;
        case 'u': {
            const char16_t unit = hex4(p);
            p += 4;
            if (QChar::isHighSurrogate(unit) && end - p >= 6 && p[0] == '\\' && p[1] == 'u'
                && QChar::isLowSurrogate(hex4(p + 2))) {
                appendCodePoint(QChar::surrogateToUcs4(unit, hex4(p + 2)));
                p += 6;
            } else if (QChar::isSurrogate(unit)) {
                appendCodePoint(0xFFFD);  // no UTF-8 form
            } else {
                appendCodePoint(unit);
            }
            break;
        }
        default: out.append(e); break;  // the quote, backslash and slash
        }
    }
    return out;
}

bool Reader::skipString()
{
    if (!consume('"'))
        return fail();
    const LiteralScan scan = scanLiteral(p_, end_);
    if (!scan.close) {
        p_ = scan.stop;
        return fail();
    }
    p_ = scan.close + 1;
    return true;
}

bool Reader::skipNumber(bool *integral)
{
    skipSpace();
    const char *start = p_;
    bool isIntegral = true;
    if (p_ < end_ && *p_ == '-')
        ++p_;
    if (p_ >= end_ || !(*p_ >= '0' && *p_ <= '9'))
        return fail();
    if (*p_ == '0') {
        ++p_;
    } else {
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
    }
    if (p_ < end_ && *p_ == '.') {
        isIntegral = false;
        ++p_;
        if (p_ >= end_ || !(*p_ >= '0' && *p_ <= '9'))
            return fail();
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        isIntegral = false;
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
            ++p_;
        if (p_ >= end_ || !(*p_ >= '0' && *p_ <= '9'))
            return fail();
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
    }
    if (integral)
        *integral = isIntegral && p_ > start;
    return true;
}

std::optional<qint64> Reader::readInteger()
{
    if (failed_) {
        return std::nullopt;
    }
    skipSpace();
    const char *start = p_;
    bool integral = false;
    if (!skipNumber(&integral))
        return std::nullopt;
    if (!integral)
        return std::nullopt;  // a number, but not an integer: the caller's type error
    bool ok = false;
    const qint64 value = QByteArrayView(start, p_ - start).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<bool> Reader::readBool()
{
    skipSpace();
    if (end_ - p_ >= 4 && QByteArrayView(p_, 4) == "true") {
        p_ += 4;
        return true;
    }
    if (end_ - p_ >= 5 && QByteArrayView(p_, 5) == "false") {
        p_ += 5;
        return false;
    }
    fail();
    return std::nullopt;
}

bool Reader::readNull()
{
    skipSpace();
    if (end_ - p_ >= 4 && QByteArrayView(p_, 4) == "null") {
        p_ += 4;
        return true;
    }
    return fail();
}

bool Reader::skipValue()
{
    switch (peek()) {
    case Kind::object:
        if (!beginObject())
            return false;
        while (nextKey()) {
            if (!skipValue())
                return false;
        }
        return !failed_;
    case Kind::array:
        if (!beginArray())
            return false;
        while (nextElement()) {
            if (!skipValue())
                return false;
        }
        return !failed_;
    case Kind::string: return skipString();
    case Kind::number: return skipNumber(nullptr);
    case Kind::boolean: return readBool().has_value();
    case Kind::null: return readNull();
    case Kind::invalid: break;
    }
    return fail();
}

bool Reader::atEnd()
{
    skipSpace();
    return p_ == end_;
}

} // namespace jsontext
