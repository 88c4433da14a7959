#include "text/base64_run.h"

#include "text/ecma_whitespace.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isBase64Char(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+'
        || c == u'/' || c == u'=';
}

} // namespace

bool holdsBase64Run(QStringView text, qsizetype minimum)
{
    if (minimum <= 0)
        return true;
    const char16_t *s = text.utf16();
    const qsizetype size = text.size();
    qsizetype run = 0;
    qsizetype at = 0;
    const auto scalarStep = [&](char16_t c) {
        if (isEcmaWhitespace(c))
            return false;
        run = isBase64Char(c) ? run + 1 : 0;
        return run >= minimum;
    };
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto equal = [](__m128i v, char16_t c) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(short(c))); };
    // Lanes from `low` to low + span.
    const auto within = [zero](__m128i v, char16_t low, char16_t span) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(short(low))), _mm_set1_epi16(short(span))),
                               zero);
    };
    // (Runs between two breaking characters of one group are shorter than
    // eight; they count only for a smaller minimum, left to the plain loop.)
    for (; minimum >= 8 && at + 8 <= size; at += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at));
        __m128i white = _mm_or_si128(_mm_or_si128(equal(v, u' '), within(v, u'\t', 4)), equal(v, 0xA0));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0xFF)), zero)) != 0xFFFF) {
            // Beyond Latin-1: the rest of isEcmaWhitespace.
            const __m128i rest = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(equal(v, 0x1680), within(v, 0x2000, 0x0A)),
                             _mm_or_si128(within(v, 0x2028, 1), equal(v, 0x202F))),
                _mm_or_si128(_mm_or_si128(equal(v, 0x205F), equal(v, 0x3000)), equal(v, 0xFEFF)));
            white = _mm_or_si128(white, rest);
        }
        const __m128i letter = within(_mm_or_si128(v, _mm_set1_epi16(0x20)), u'a', 25);
        const __m128i sign = _mm_or_si128(_mm_or_si128(equal(v, u'+'), equal(v, u'/')), equal(v, u'='));
        // Two mask bits per character.
        const unsigned base64 =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, within(v, u'0', 9)), sign)));
        const unsigned other = ~(base64 | unsigned(_mm_movemask_epi8(white))) & 0xFFFFu;
        if (other == 0) {
            run += std::popcount(base64) / 2;
        } else {
            const int first = std::countr_zero(other);     // bit of the first breaking character
            const int last = 31 - std::countl_zero(other);  // bit of the last one
            run += std::popcount(base64 & ((1u << first) - 1)) / 2;
            if (run >= minimum)
                return true;
            run = std::popcount(base64 >> (last + 1)) / 2;
        }
        if (run >= minimum)
            return true;
    }
#endif
    for (; at < size; ++at)
        if (scalarStep(s[at]))
            return true;
    return false;
}
