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

bool holdsBase64Run(QStringView text, qsizetype minimum, WhiteSpaceForm form)
{
    const bool singleSpaces = form == WhiteSpaceForm::SingleSpaces;
    if (minimum <= 0)
        return true;
    const char16_t *s = text.utf16();
    const qsizetype size = text.size();
    // The current run is [runFrom, ...): since the last character that is
    // neither base64 nor white space, so each of its characters is one or
    // the other. Its base64 characters are counted only once it is long
    // enough to hold `minimum` of them, and each character at most once.
    qsizetype runFrom = 0;
    qsizetype countedTo = 0;
    qsizetype counted = 0;
    const auto runReaches = [&](qsizetype end) {
        if (end - runFrom < minimum)
            return false;
        for (; countedTo < end; ++countedTo)
            counted += !isEcmaWhitespace(s[countedTo]);
        return counted >= minimum;
    };
    const auto breakRunAt = [&](qsizetype at) {
        runFrom = countedTo = at + 1;
        counted = 0;
    };
    qsizetype at = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto equal = [](__m128i v, char16_t c) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(short(c))); };
    // Lanes from `low` to low + span.
    const auto within = [zero](__m128i v, char16_t low, char16_t span) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(short(low))), _mm_set1_epi16(short(span))),
                               zero);
    };
    // (A run between two breaking characters of one group is shorter than
    // eight; it counts only for a smaller minimum, left to the plain loop.)
    for (; minimum >= 8 && at + 8 <= size; at += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at));
        __m128i white = equal(v, u' ');
        if (!singleSpaces) {
            white = _mm_or_si128(_mm_or_si128(white, within(v, u'\t', 4)), equal(v, 0xA0));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0xFF)), zero)) != 0xFFFF) {
                // Beyond Latin-1: the rest of isEcmaWhitespace.
                const __m128i rest = _mm_or_si128(
                    _mm_or_si128(_mm_or_si128(equal(v, 0x1680), within(v, 0x2000, 0x0A)),
                                 _mm_or_si128(within(v, 0x2028, 1), equal(v, 0x202F))),
                    _mm_or_si128(_mm_or_si128(equal(v, 0x205F), equal(v, 0x3000)), equal(v, 0xFEFF)));
                white = _mm_or_si128(white, rest);
            }
        }
        const __m128i letter = within(_mm_or_si128(v, _mm_set1_epi16(0x20)), u'a', 25);
        const __m128i sign = _mm_or_si128(_mm_or_si128(equal(v, u'+'), equal(v, u'/')), equal(v, u'='));
        const __m128i kept = _mm_or_si128(_mm_or_si128(letter, within(v, u'0', 9)), _mm_or_si128(sign, white));
        // Two mask bits per character. In prose about every other group
        // breaks a run, too irregularly for a branch to guess: each group
        // is measured the same way. A run long enough to hold the minimum
        // is rare, and only then are its characters counted.
        const unsigned breaking = ~unsigned(_mm_movemask_epi8(kept)) & 0xFFFFu;
        const qsizetype runEnd = at + std::countr_zero(breaking | 0x10000u) / 2;
        if (runEnd - runFrom >= minimum) [[unlikely]] {
            if (runReaches(runEnd))
                return true;
        }
        // A break starts the run again after the group's last break: by masks.
        const qsizetype afterLastBreak = at + (31 - std::countl_zero(breaking | 1u)) / 2 + 1;
        const qsizetype broke = -qsizetype(breaking != 0);
        runFrom = (afterLastBreak & broke) | (runFrom & ~broke);
        countedTo = (afterLastBreak & broke) | (countedTo & ~broke);
        counted &= ~broke;
    }
#endif
    for (; at < size; ++at) {
        if (!isEcmaWhitespace(s[at]) && !isBase64Char(s[at])) {
            if (runReaches(at))
                return true;
            breakRunAt(at);
        }
    }
    return runReaches(size);
}
