#include "text/caseless_search.h"

#include <QChar>

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TAVRI_HAVE_AVX2_PATH 1
#endif

namespace {

const std::array<char16_t, 256> &lowerTable()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[c] = QChar(char16_t(c)).toLower().unicode();
        return t;
    }();
    return table;
}

// The Latin-1 characters lower-casing to `lowered`: itself first, then the
// other (if any; with none, the first again). False when there are more.
bool preimages(char16_t lowered, char16_t (&out)[2])
{
    out[0] = out[1] = lowered;
    int others = 0;
    for (int c = 0; c < 256; ++c) {
        if (c != lowered && lowerTable()[c] == lowered) {
            out[1] = char16_t(c);
            ++others;
        }
    }
    return others <= 1 && lowerTable()[lowered] == lowered;
}

// A rough guess of how often a character occurs in mail text: the scan looks
// for the needle's rarest-looking pair of neighbours, so that few places need
// a full comparison. (Any pair gives the same answers.)
int commonness(char16_t c)
{
    if (c == u' ')
        return 10;
    if (QByteArrayView("aeio").contains(char(c)))
        return 8;
    if (QByteArrayView("rsntldcmu").contains(char(c)))
        return 6;
    if ((c >= u'a' && c <= u'z') || c >= 0xC0)
        return 4;
    return 1;  // digits, punctuation
}

#if defined(TAVRI_HAVE_AVX2_PATH)
const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

char16_t latin1Lower(char16_t c)
{
    return lowerTable()[c & 0xFF];
}

bool isLatin1Text(QStringView text)
{
    char16_t high = 0;
    for (const QChar c : text)
        high |= c.unicode() & 0xff00;
    return high == 0;
}

LoweredLatin1Needle::LoweredLatin1Needle(QString lowered) : needle_(std::move(lowered))
{
    Q_ASSERT(!needle_.isEmpty() && isLatin1Text(needle_));
    const qsizetype n = needle_.size();
    if (n > 1) {
        int best = 1000;
        for (qsizetype k = 0; k + 1 < n; ++k) {
            const int score = commonness(needle_.at(k).unicode()) + commonness(needle_.at(k + 1).unicode());
            if (score < best) {
                best = score;
                pairAt_ = k;
            }
        }
    }
    vectorScan_ = preimages(needle_.at(pairAt_).unicode(), first_);
    if (n > 1)
        vectorScan_ = preimages(needle_.at(pairAt_ + 1).unicode(), second_) && vectorScan_;
    else
        second_[0] = second_[1] = 0;
}

inline bool LoweredLatin1Needle::matchesAt(const char16_t *text, qsizetype length, qsizetype at,
                                           bool &notLatin1) const
{
    const qsizetype n = needle_.size();
    if (at < 0 || at + n > length)
        return false;
    const char16_t *want = reinterpret_cast<const char16_t *>(needle_.constData());
    const auto &lower = lowerTable();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = text[at + k];
        if (c > 0xFF) {
            notLatin1 = true;
            return false;
        }
        if (lower[c] != want[k])
            return false;
    }
    return true;
}

LoweredLatin1Needle::Found LoweredLatin1Needle::scalarFrom(const char16_t *text, qsizetype length,
                                                           qsizetype from) const
{
    bool notLatin1 = false;
    const char16_t first = needle_.at(0).unicode();
    for (qsizetype i = from; i < length; ++i) {
        const char16_t c = text[i];
        if (c > 0xFF)
            return Found::notLatin1;
        if (lowerTable()[c] == first && matchesAt(text, length, i, notLatin1))
            return Found::yes;
        if (notLatin1)
            return Found::notLatin1;
    }
    return Found::no;
}

#if defined(TAVRI_HAVE_AVX2_PATH)
namespace {
// Thirty-two characters as bytes, in order (packus works per 128-bit lane).
__attribute__((target("avx2"))) inline __m256i narrow(__m256i low, __m256i high)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
}
} // namespace

// The SSE2 loop of in(), thirty-two characters at a time: the characters are
// narrowed to bytes (any character above Latin-1 ends the fast path first).
__attribute__((target("avx2"))) LoweredLatin1Needle::Found
LoweredLatin1Needle::vectorFrom(const char16_t *text, qsizetype length, qsizetype &from) const
{
    const bool twoChars = needle_.size() > 1;
    const __m256i a0 = _mm256_set1_epi8(char(first_[0])), b0 = _mm256_set1_epi8(char(first_[1]));
    const __m256i a1 = _mm256_set1_epi8(char(second_[0])), b1 = _mm256_set1_epi8(char(second_[1]));
    const __m256i highBytes = _mm256_set1_epi16(short(0xFF00));
    bool notLatin1 = false;
    qsizetype i = from;
    while (length - i >= 33) {
        const auto *p = reinterpret_cast<const __m256i *>(text + i);
        const __m256i v0 = _mm256_loadu_si256(p), v1 = _mm256_loadu_si256(p + 1);
        if (!_mm256_testz_si256(_mm256_or_si256(v0, v1), highBytes)) {
            from = i;
            return Found::notLatin1;
        }
        const __m256i bytes = narrow(v0, v1);
        __m256i hits = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, a0), _mm256_cmpeq_epi8(bytes, b0));
        if (twoChars) {
            const auto *q = reinterpret_cast<const __m256i *>(text + i + 1);
            // The character after the last one may lie above Latin-1: it
            // then narrows to 0xFF, and the full comparison sees it.
            const __m256i next = narrow(_mm256_loadu_si256(q), _mm256_loadu_si256(q + 1));
            hits = _mm256_and_si256(hits, _mm256_or_si256(_mm256_cmpeq_epi8(next, a1), _mm256_cmpeq_epi8(next, b1)));
        }
        unsigned mask = unsigned(_mm256_movemask_epi8(hits));
        while (mask) {
            const qsizetype at = i + __builtin_ctz(mask) - pairAt_;
            if (matchesAt(text, length, at, notLatin1))
                return Found::yes;
            if (notLatin1)
                return Found::notLatin1;
            mask &= mask - 1;
        }
        i += 32;
    }
    from = i;
    return Found::no;
}
#endif

inline bool LoweredLatin1Needle::latin1MatchesAt(const unsigned char *text, qsizetype length, qsizetype at) const
{
    const qsizetype n = needle_.size();
    if (at < 0 || at + n > length)
        return false;
    const char16_t *want = reinterpret_cast<const char16_t *>(needle_.constData());
    const auto &lower = lowerTable();
    for (qsizetype k = 0; k < n; ++k) {
        if (lower[text[at + k]] != want[k])
            return false;
    }
    return true;
}

#if defined(TAVRI_HAVE_AVX2_PATH)
// The loop of inLatin1(), thirty-two octets at a time.
__attribute__((target("avx2"))) bool LoweredLatin1Needle::latin1VectorFrom(const unsigned char *text,
                                                                           qsizetype length, qsizetype &from) const
{
    const bool twoChars = needle_.size() > 1;
    const __m256i a0 = _mm256_set1_epi8(char(first_[0])), b0 = _mm256_set1_epi8(char(first_[1]));
    const __m256i a1 = _mm256_set1_epi8(char(second_[0])), b1 = _mm256_set1_epi8(char(second_[1]));
    qsizetype i = from;
    while (length - i >= 33) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i));
        __m256i hits = _mm256_or_si256(_mm256_cmpeq_epi8(v, a0), _mm256_cmpeq_epi8(v, b0));
        if (twoChars) {
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i + 1));
            hits = _mm256_and_si256(hits, _mm256_or_si256(_mm256_cmpeq_epi8(next, a1), _mm256_cmpeq_epi8(next, b1)));
        }
        for (unsigned mask = unsigned(_mm256_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            if (latin1MatchesAt(text, length, i + __builtin_ctz(mask) - pairAt_))
                return true;
        }
        i += 32;
    }
    from = i;
    return false;
}
#endif

bool LoweredLatin1Needle::inLatin1(QByteArrayView latin1) const
{
    const auto *text = reinterpret_cast<const unsigned char *>(latin1.data());
    const qsizetype length = latin1.size();
    // Every pair of neighbours starting before i was compared with the
    // needle's chosen pair, as in in().
    qsizetype i = 0;
#if defined(TAVRI_HAVE_AVX2_PATH)
    if (hasAvx2 && vectorScan_ && latin1VectorFrom(text, length, i))
        return true;
#endif
#if defined(__SSE2__)
    const bool twoChars = needle_.size() > 1;
    const __m128i a0 = _mm_set1_epi8(char(first_[0])), b0 = _mm_set1_epi8(char(first_[1]));
    const __m128i a1 = _mm_set1_epi8(char(second_[0])), b1 = _mm_set1_epi8(char(second_[1]));
    while (vectorScan_ && length - i >= 17) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, a0), _mm_cmpeq_epi8(v, b0));
        if (twoChars) {
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + 1));
            hits = _mm_and_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(next, a1), _mm_cmpeq_epi8(next, b1)));
        }
        for (unsigned mask = unsigned(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            if (latin1MatchesAt(text, length, i + __builtin_ctz(mask) - pairAt_))
                return true;
        }
        i += 16;
    }
#endif
    const char16_t first = needle_.at(0).unicode();
    for (qsizetype at = std::max<qsizetype>(0, i - pairAt_); at < length; ++at) {
        if (lowerTable()[text[at]] == first && latin1MatchesAt(text, length, at))
            return true;
    }
    return false;
}

LoweredLatin1Needle::Found LoweredLatin1Needle::in(QStringView textView) const
{
    const char16_t *text = textView.utf16();
    const qsizetype length = textView.size();
    // Every character before i is Latin-1, and every pair of neighbours
    // starting before i was compared with the needle's chosen pair.
    qsizetype i = 0;
#if defined(TAVRI_HAVE_AVX2_PATH)
    if (hasAvx2 && vectorScan_) {
        const Found found = vectorFrom(text, length, i);
        if (found != Found::no)
            return found;
    }
#endif
#if defined(__SSE2__)
    // Eight characters at a time: any character above Latin-1 ends the fast
    // path; places where the chosen pair of the needle lower-cases to match
    // are compared in full. (For a one-character needle the second test is
    // left out.)
    const bool twoChars = needle_.size() > 1;
    const __m128i a0 = _mm_set1_epi16(short(first_[0])), b0 = _mm_set1_epi16(short(first_[1]));
    const __m128i a1 = _mm_set1_epi16(short(second_[0])), b1 = _mm_set1_epi16(short(second_[1]));
    const __m128i zero = _mm_setzero_si128();
    bool notLatin1 = false;
    while (vectorScan_ && length - i >= 9) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(v, 8), zero)) != 0xFFFF)
            return Found::notLatin1;
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(v, a0), _mm_cmpeq_epi16(v, b0));
        if (twoChars) {
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + 1));
            hits = _mm_and_si128(hits, _mm_or_si128(_mm_cmpeq_epi16(next, a1), _mm_cmpeq_epi16(next, b1)));
        }
        unsigned mask = unsigned(_mm_movemask_epi8(hits));
        while (mask) {
            const qsizetype at = i + __builtin_ctz(mask) / 2 - pairAt_;
            if (matchesAt(text, length, at, notLatin1))
                return Found::yes;
            if (notLatin1)
                return Found::notLatin1;
            mask &= mask - 1;
            mask &= mask - 1;
        }
        i += 8;
    }
#endif
    // The rest one by one, from the first start whose pair was not compared.
    return scalarFrom(text, length, std::max<qsizetype>(0, i - pairAt_));
}
