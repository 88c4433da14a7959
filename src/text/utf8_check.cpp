/*
 * Walks the text by turns: runs of ASCII are skipped, then one multi-byte sequence is measured,
 * and a length of 0 ends the walk as invalid.
 */
#include "text/utf8_check.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool isValidUtf8Text(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *end = p + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const int high = _mm_movemask_epi8(block);
            if (high == 0) {
                p += 16;
                continue;
            }
            // For bytes 'a', 'b', 0xC3 the lowest set bit of high is bit 2, so p moves by 2; high
            // is not 0 here, where the count would be undefined.
            p += __builtin_ctz(unsigned(high));  // the first non-ASCII byte
            break;
        }
#endif
        while (p < end && *p < 0x80)
            ++p;
        if (p >= end)
            break;
        const int length = utf8SequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}
