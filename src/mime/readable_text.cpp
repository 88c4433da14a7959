#include "mime/readable_text.h"

#include "mime/body_structure.h"
#include "text/ecma_whitespace.h"
#include "text/ecma_regex.h"

#include <QRegularExpression>

#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Case-insensitive matching is spelled out with ASCII classes: PCRE2's
// caseless mode also folds non-ASCII letters (U+017F matches "s", U+212A
// matches "k"), which would let look-alike text count as a link or parameter.

bool isTrackingLink(const QString &link)
{
    if (link.size() > 70)
        return true;
    const QString lower = link.toLower();
    for (const char *marker : {"/click", "/optout", "relacionamento.", "utm_", "qs="}) {
        if (lower.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

// Whether "://" occurs; a search for the colon alone is much faster than a
// substring search, and colons are rare in mail text.
bool containsSchemeSeparator(QStringView text)
{
    for (qsizetype at = text.indexOf(u':'); at >= 0; at = text.indexOf(u':', at + 1)) {
        if (text.sliced(at).startsWith(u"://"))
            return true;
    }
    return false;
}

QString removeTrackingLinks(const QString &text)
{
    static const QRegularExpression link(QStringLiteral("[hH][tT][tT][pP][sS]?://[^")
                                         + EcmaRegex::whitespaceChars + QStringLiteral("<>()]+"));
    if (!containsSchemeSeparator(text))
        return text;  // the common case
    QString out;
    qsizetype copiedUpTo = 0;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (!isTrackingLink(m.captured()))
            continue;
        out.append(QStringView(text).mid(copiedUpTo, m.capturedStart() - copiedUpTo));
        out.append(QLatin1Char(' '));
        copiedUpTo = m.capturedEnd();
    }
    if (copiedUpTo == 0)
        return text;
    out.append(QStringView(text).mid(copiedUpTo));
    return out;
}

// A word character of the patterns' \b: ASCII letters, digits and "_".
bool isAsciiWordCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// [A-Za-z0-9._~%+\-=&]
bool isParameterValueCharacter(char16_t c)
{
    return isAsciiWordCharacter(c) || c == u'.' || c == u'~' || c == u'%' || c == u'+' || c == u'-' || c == u'='
        || c == u'&';
}

bool equalsAsciiIgnoringCase(QStringView text, QLatin1StringView lower)
{
    if (text.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if ((text[i].unicode() | 0x20) != char16_t(lower[i].unicode()))
            return false;
    }
    return true;
}

// qs, utm_<word characters>, fbclid, gclid (ASCII letters in either case).
bool isTrackingParameterName(QStringView name)
{
    if (name.size() > 4 && equalsAsciiIgnoringCase(name.first(3), QLatin1StringView("utm")) && name[3] == u'_')
        return true;
    return equalsAsciiIgnoringCase(name, QLatin1StringView("qs"))
        || equalsAsciiIgnoringCase(name, QLatin1StringView("fbclid"))
        || equalsAsciiIgnoringCase(name, QLatin1StringView("gclid"));
}

// Replaces every `\b(?:qs|utm_\w+|fbclid|gclid)=[A-Za-z0-9._~%+\-=&]+`
// (names caseless in ASCII) with a space, left to right. A name is made of
// word characters and must start at a word boundary, so it is the whole run
// of word characters before its "="; the value runs as far as it can.
QString removeTrackingParameters(const QString &text)
{
    const QStringView view(text);
    const qsizetype size = view.size();
    QString out;
    qsizetype copiedUpTo = 0;
    for (qsizetype equals = view.indexOf(u'='); equals >= 0; equals = view.indexOf(u'=', equals + 1)) {
        qsizetype nameStart = equals;
        while (nameStart > 0 && isAsciiWordCharacter(view[nameStart - 1].unicode()))
            --nameStart;
        if (nameStart == equals || !isTrackingParameterName(view.sliced(nameStart, equals - nameStart)))
            continue;
        qsizetype valueEnd = equals + 1;
        while (valueEnd < size && isParameterValueCharacter(view[valueEnd].unicode()))
            ++valueEnd;
        if (valueEnd == equals + 1)
            continue;
        if (out.isEmpty())
            out.reserve(size);
        out.append(view.sliced(copiedUpTo, nameStart - copiedUpTo));
        out.append(u' ');
        copiedUpTo = valueEnd;
        equals = valueEnd - 1;
    }
    if (copiedUpTo == 0)
        return text;
    out.append(view.sliced(copiedUpTo));
    return out;
}

constexpr auto tokenCharacterTable = [] {
    std::array<bool, 128> table{};
    for (int c = 0; c < 128; ++c)
        table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    return table;
}();

bool isTokenCharacter(char16_t c)
{
    return c < 128 && tokenCharacterTable[c];
}

// Every match lies inside a run of at least 48 token characters; most texts
// have none, and this scan is much cheaper than the pattern. Such a run
// covers one of every 48 consecutive positions, so only the runs through
// positions 47, 95, 143, ... are measured.
bool hasLongTokenRun(QStringView text)
{
    constexpr qsizetype longRun = 48;
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype probe = longRun - 1; probe < size; probe += longRun) {
        if (!isTokenCharacter(s[probe]))
            continue;
        qsizetype start = probe;
        while (start > 0 && isTokenCharacter(s[start - 1]))
            --start;
        qsizetype end = probe + 1;
        while (end < size && isTokenCharacter(s[end]) && end - start < longRun)
            ++end;
        if (end - start >= longRun)
            return true;
    }
    return false;
}

// Replaces every `\b[A-Za-z0-9_-]{48,}\b` with a space, left to right, as
// the pattern would: in each run of token characters a match starts at the
// first word boundary that leaves room for 48, and ends at the last word
// boundary of the run (the word characters are those of the token set but
// "-").
QString removeLongTokens(const QString &text)
{
    constexpr qsizetype longRun = 48;
    if (!hasLongTokenRun(text))
        return text;
    const QStringView view(text);
    const qsizetype size = view.size();
    const auto isWord = [&](qsizetype i) { return i >= 0 && i < size && isAsciiWordCharacter(view[i].unicode()); };
    const auto isBoundary = [&](qsizetype i) { return isWord(i - 1) != isWord(i); };
    QString out;
    qsizetype copiedUpTo = 0;
    for (qsizetype runStart = 0; runStart < size;) {
        if (!isTokenCharacter(view[runStart].unicode())) {
            ++runStart;
            continue;
        }
        qsizetype runEnd = runStart;
        while (runEnd < size && isTokenCharacter(view[runEnd].unicode()))
            ++runEnd;
        for (qsizetype from = runStart; runEnd - from >= longRun;) {
            qsizetype start = from;
            while (start <= runEnd - longRun && !isBoundary(start))
                ++start;
            qsizetype end = runEnd;
            while (end >= start + longRun && !isBoundary(end))
                --end;
            if (start > runEnd - longRun || end < start + longRun)
                break;  // a later start leaves even less room
            if (out.isEmpty())
                out.reserve(size);
            out.append(view.sliced(copiedUpTo, start - copiedUpTo));
            out.append(u' ');
            copiedUpTo = from = end;
        }
        runStart = runEnd;
    }
    if (copiedUpTo == 0)
        return text;
    out.append(view.sliced(copiedUpTo));
    return out;
}

} // namespace

QString visibleMailTextFromMime(const QString &rawMessage)
{
    QString text = trimWhitespace(extractMailPlainText(rawMessage));
    if (text.isEmpty())
        text = plainTextFromHtml(extractMailHtml(rawMessage));
    return cleanVisibleMailText(text);
}

QString visibleMailTextFromParts(const MailTextParts &parts)
{
    QString text = trimWhitespace(parts.plainText);
    if (text.isEmpty())
        text = plainTextFromHtml(parts.html);
    return cleanVisibleMailText(text);
}

namespace {

#if defined(__SSE2__)
// Eight characters from s as eight 16-bit units.
inline __m128i loadEight(const char16_t *s) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(s)); }
inline __m128i loadEight(const unsigned char *s)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(s)), _mm_setzero_si128());
}
#endif

// isPlainlyCleanMailText over UTF-16 units or Latin-1 octets.
template <typename Unit>
bool isPlainlyClean(const Unit *s, qsizetype n)
{
    if (n == 0 || isTrimmedWhitespace(s[0]) || isTrimmedWhitespace(s[n - 1]))
        return false;
    qsizetype tokenRun = 0;
    // One character; false when it shows the text is not plainly clean.
    const auto clean = [&](qsizetype i) {
        const char16_t c = s[i];
        if (c > 0x20 && c < 0x80) {
            // A parameter needs "=", a link "://".
            if (c == u'=' || (c == u':' && i + 2 < n && s[i + 1] == u'/' && s[i + 2] == u'/'))
                return false;
            tokenRun = tokenCharacterTable[c] ? tokenRun + 1 : 0;
            return tokenRun < 48;
        }
        tokenRun = 0;
        if (c == u' ') {
            // Not the last character: the ends are not white space.
            const char16_t next = s[i + 1];
            return !isEcmaWhitespace(next) && !isClosingPunctuation(next);
        }
        return !isEcmaWhitespace(c);
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight at a time where each of the eight is text (below, without "="
    // or ":") or a space followed by text other than closing punctuation:
    // then only the token run needs counting. Text here is anything from "!"
    // up to U+167F but the no-break space: no white space lies in between, and
    // accented letters, which come every few words in Portuguese mail, are
    // in. Any other eight (white space, controls, the rare characters from
    // U+1680 on) go through the one-character test.
    const auto inRange = [](__m128i units, short low, short high) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(units, _mm_set1_epi16(low)), _mm_set1_epi16(short(high - low))),
                               _mm_setzero_si128());
    };
    const auto equal = [](__m128i units, char16_t c) { return _mm_cmpeq_epi16(units, _mm_set1_epi16(short(c))); };
    const auto isText = [&](__m128i units) { return _mm_andnot_si128(equal(units, 0xA0), inRange(units, 0x21, 0x167F)); };
    if constexpr (sizeof(Unit) == 1) {
        // The same test on octets, sixteen at a time; what is left goes on
        // eight at a time below.
        const auto inRange8 = [](__m128i octets, char low, char high) {
            return _mm_cmpeq_epi8(
                _mm_subs_epu8(_mm_sub_epi8(octets, _mm_set1_epi8(low)), _mm_set1_epi8(char(high - low))),
                _mm_setzero_si128());
        };
        const auto equal8 = [](__m128i octets, char c) { return _mm_cmpeq_epi8(octets, _mm_set1_epi8(c)); };
        // From "!" on, but the no-break space: all of Latin-1 that the range above holds.
        const auto isText8 = [&](__m128i octets) {
            return _mm_andnot_si128(equal8(octets, char(0xA0)),
                                    _mm_cmpeq_epi8(_mm_max_epu8(octets, _mm_set1_epi8(0x21)), octets));
        };
        for (; i + 17 <= n; i += 16) {
            const __m128i octets = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 1));
            const __m128i closing = _mm_or_si128(
                _mm_or_si128(equal8(next, ','), equal8(next, '.')),
                _mm_or_si128(_mm_or_si128(equal8(next, '!'), equal8(next, '?')),
                             equal8(_mm_and_si128(next, _mm_set1_epi8(char(0xFE))), ':')));
            const __m128i goodSpace = _mm_andnot_si128(closing, _mm_and_si128(equal8(octets, ' '), isText8(next)));
            const __m128i plain =
                _mm_andnot_si128(_mm_or_si128(equal8(octets, '='), equal8(octets, ':')), isText8(octets));
            if (_mm_movemask_epi8(_mm_or_si128(plain, goodSpace)) != 0xFFFF) {
                for (qsizetype k = i; k < i + 16; ++k) {
                    if (!clean(k))
                        return false;
                }
                continue;
            }
            const __m128i token = _mm_or_si128(
                inRange8(_mm_or_si128(octets, _mm_set1_epi8(0x20)), 'a', 'z'),
                _mm_or_si128(inRange8(octets, '0', '9'), _mm_or_si128(equal8(octets, '_'), equal8(octets, '-'))));
            const unsigned tokens = unsigned(_mm_movemask_epi8(token));
            if (tokens == 0xFFFF) {
                tokenRun += 16;
            } else {
                if (tokenRun + std::countr_zero(~tokens) >= 48)
                    return false;
                tokenRun = std::countl_zero(~tokens << 16);
            }
            if (tokenRun >= 48)
                return false;
        }
    }
    for (; i + 9 <= n; i += 8) {
        const __m128i units = loadEight(s + i);
        const __m128i next = loadEight(s + i + 1);
        // , . ! ? and, as the pair 0x3A-0x3B, : ;
        const __m128i closing = _mm_or_si128(
            _mm_or_si128(equal(next, u','), equal(next, u'.')),
            _mm_or_si128(_mm_or_si128(equal(next, u'!'), equal(next, u'?')),
                         equal(_mm_and_si128(next, _mm_set1_epi16(short(0xFFFE))), u':')));
        const __m128i goodSpace = _mm_andnot_si128(closing, _mm_and_si128(equal(units, u' '), isText(next)));
        const __m128i plain = _mm_andnot_si128(_mm_or_si128(equal(units, u'='), equal(units, u':')), isText(units));
        if (_mm_movemask_epi8(_mm_or_si128(plain, goodSpace)) != 0xFFFF) {
            for (qsizetype k = i; k < i + 8; ++k) {
                if (!clean(k))
                    return false;
            }
            continue;
        }
        // Letters of either case (one range once 0x20 is set), digits, "_" and "-".
        const __m128i token = _mm_or_si128(
            inRange(_mm_or_si128(units, _mm_set1_epi16(0x20)), u'a', u'z'),
            _mm_or_si128(inRange(units, u'0', u'9'), _mm_or_si128(equal(units, u'_'), equal(units, u'-'))));
        const unsigned tokens = unsigned(_mm_movemask_epi8(token));
        if (tokens == 0xFFFF) {
            tokenRun += 8;
        } else {
            // The run goes on up to the first other character, and starts
            // again after the last one.
            if (tokenRun + std::countr_zero(~tokens) / 2 >= 48)
                return false;
            tokenRun = std::countl_zero(~tokens << 16) / 2;
        }
        if (tokenRun >= 48)
            return false;
    }
#endif
    for (; i < n; ++i) {
        if (!clean(i))
            return false;
    }
    return true;
}

} // namespace

bool isPlainlyCleanMailText(QStringView text)
{
    return isPlainlyClean(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

bool isPlainlyCleanLatin1MailText(QByteArrayView latin1)
{
    return isPlainlyClean(reinterpret_cast<const unsigned char *>(latin1.data()), latin1.size());
}

QString cleanVisibleMailText(const QString &text)
{
    if (isPlainlyCleanMailText(text))
        return text;
    QString cleaned = removeTrackingLinks(text);
    cleaned = removeTrackingParameters(cleaned);
    cleaned = removeLongTokens(cleaned);
    // Whitespace before , . ; : ! ? goes; every other run becomes one space.
    return collapseWhitespaceBeforePunctuation(cleaned);
}
