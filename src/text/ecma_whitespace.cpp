#include "text/ecma_whitespace.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// U+0021-167F but the no-break space; unit - start above the span
// (unsigned) means outside that range.
inline __m128i isOrdinaryUnit(__m128i units)
{
    const __m128i outside = _mm_subs_epu16(_mm_sub_epi16(units, _mm_set1_epi16(0x21)), _mm_set1_epi16(0x167F - 0x21));
    return _mm_andnot_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(short(0xA0))),
                            _mm_cmpeq_epi16(outside, _mm_setzero_si128()));
}

inline __m128i isClosingPunctuationUnit(__m128i units)
{
    // "," and "." are 0x2C and 0x2E, ":" and ";" 0x3A and 0x3B.
    const __m128i commaOrStop = _mm_cmpeq_epi16(_mm_or_si128(units, _mm_set1_epi16(2)), _mm_set1_epi16(u'.'));
    const __m128i colons = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFFFE))), _mm_set1_epi16(u':'));
    return _mm_or_si128(_mm_or_si128(commaOrStop, colons),
                        _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'!')),
                                     _mm_cmpeq_epi16(units, _mm_set1_epi16(u'?'))));
}
#endif

// How many characters from `s` on are kept by collapsing: those between
// U+0021 and U+009F or between U+00A1 and U+167F (no white space there, the
// accented letters of most European text included), and single spaces before
// such a character (unless it is closing punctuation and
// `dropBeforePunctuation`). With `Copy`, also single white-space characters
// of ASCII (tab, line feed, vertical tab, form feed, CR) in that place, and
// the kept text is written to `d`, each of those as one space, as collapsing
// does; the character before `s` must then not be white space, and eight
// units are written at a time (up to seven more than counted, within the
// `available` read). Goes eight at a time; stops at the first other
// character or where fewer than nine remain.
template <bool Copy>
qsizetype keptRun(const char16_t *s, qsizetype available, char16_t *d, bool dropBeforePunctuation)
{
    qsizetype run = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi16(0x20);
    // U+0009-000D: unit - 9 (unsigned) at most 4.
    const __m128i tab = _mm_set1_epi16(0x09), controlSpan = _mm_set1_epi16(0x0D - 0x09);
    while (available - run >= 9) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + run));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + run + 1));
        __m128i beforeKept = isOrdinaryUnit(next);
        if (dropBeforePunctuation)
            beforeKept = _mm_andnot_si128(isClosingPunctuationUnit(next), beforeKept);
        __m128i kept = _mm_or_si128(isOrdinaryUnit(units), _mm_and_si128(_mm_cmpeq_epi16(units, space), beforeKept));
        if constexpr (Copy) {
            const __m128i asciiBreak =
                _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(units, tab), controlSpan), _mm_setzero_si128());
            const __m128i toSpace = _mm_and_si128(asciiBreak, beforeKept);
            kept = _mm_or_si128(kept, toSpace);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + run),
                             _mm_or_si128(_mm_andnot_si128(toSpace, units), _mm_and_si128(toSpace, space)));
        }
        const int other = ~_mm_movemask_epi8(kept) & 0xFFFF;
        if (other != 0)
            return run + std::countr_zero(unsigned(other)) / 2;
        run += 8;
    }
#else
    (void)s;
    (void)available;
    (void)d;
    (void)dropBeforePunctuation;
#endif
    return run;
}

qsizetype ordinaryRun(const char16_t *s, qsizetype available, bool dropBeforePunctuation)
{
    return keptRun<false>(s, available, nullptr, dropBeforePunctuation);
}

qsizetype copyCollapsedRun(const char16_t *s, qsizetype available, char16_t *d, bool dropBeforePunctuation)
{
    return keptRun<true>(s, available, d, dropBeforePunctuation);
}

// Every interior whitespace run becomes one space (or nothing before closing
// punctuation when `dropBeforePunctuation`); the ends are trimmed. Text that
// is already in that form is handed back shared, without a copy: stored
// bodies are collapsed again at every start.
QString collapse(const QString &text, bool dropBeforePunctuation)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedWhitespace(s[begin]))
        ++begin;
    while (end > begin && isTrimmedWhitespace(s[end - 1]))
        --end;

    // The first place that changes. The ends are not whitespace, so every
    // run here has a next character.
    qsizetype firstChange = begin;
    for (; firstChange < end; ++firstChange) {
        firstChange += ordinaryRun(s + firstChange, end - firstChange, dropBeforePunctuation);
        if (firstChange == end)
            break;
        const char16_t c = s[firstChange];
        if (c > 0x20 && c < 0xA0)
            continue;  // printable ASCII and C1 controls: never whitespace
        if (c == u' ') {
            const char16_t next = s[firstChange + 1];
            if (!isEcmaWhitespace(next) && !(dropBeforePunctuation && isClosingPunctuation(next)))
                continue;
            break;
        }
        if (isEcmaWhitespace(c))
            break;
    }
    if (firstChange == end)
        return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);

    QString out(end - begin, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    qsizetype n = firstChange - begin;
    std::copy(s + begin, s + firstChange, d);
    for (qsizetype i = firstChange; i < end;) {
        const qsizetype run = copyCollapsedRun(s + i, end - i, d + n, dropBeforePunctuation);
        n += run;
        i += run;
        if (i == end)
            break;
        if (!isEcmaWhitespace(s[i])) {
            d[n++] = s[i++];
            continue;
        }
        while (isEcmaWhitespace(s[i]))
            ++i;  // stops inside the trimmed range: its last character is not whitespace
        if (!(dropBeforePunctuation && isClosingPunctuation(s[i])))
            d[n++] = u' ';
    }
    out.truncate(n);
    return out;
}

} // namespace

QString trimWhitespace(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedWhitespace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimmedWhitespace(text.at(end - 1).unicode()))
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

QString collapseEcmaWhitespace(const QString &text)
{
    return collapse(text, false);
}

QString collapseWhitespaceBeforePunctuation(const QString &text)
{
    return collapse(text, true);
}
