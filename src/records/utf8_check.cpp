/*
 * Validates UTF-8 by skipping a run of ASCII, then checking one multi-byte sequence and advancing
 * by its length, until the end or the first bad sequence. Empty input is valid.
 */
#include "records/utf8_check.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Length of the valid sequence starting at p (a lead byte >= 0x80), or 0.
int validSequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = p[0];
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0x80 to 0xBF only continue a sequence, and 0xC0 or 0xC1 could only start overlong ASCII, so
    // none of them may lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // overlong below U+0800
        else if (lead == 0xED)
            high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;  // overlong below U+10000
        else if (lead == 0xF4)
            high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // The length test comes first so that p[1] is never read past the end: E2 82 at the end has
    // two bytes of three and is refused.
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

bool isValidUtf8Text(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *end = p + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // Each mask bit is the top bit of one byte, so zero means sixteen ASCII bytes; a mask
            // of 0x0008 moves p on by 3.
            const int high = _mm_movemask_epi8(block);
            if (high == 0) {
                p += 16;
                continue;
            }
            p += __builtin_ctz(unsigned(high));  // the first non-ASCII byte
            break;
        }
#endif
        // Covers a tail shorter than sixteen bytes, and all ASCII when SSE2 is not available.
        while (p < end && *p < 0x80)
            ++p;
        if (p >= end)
            break;
        const int length = validSequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}
