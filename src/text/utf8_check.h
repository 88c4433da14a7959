#pragma once

// UTF-8 as every reader here understands it: strict (no overlong forms, no
// surrogates, nothing above U+10FFFF), one sequence at a time. The whole-text
// check gives the same verdict as QByteArrayView::isValidUtf8 but goes sixteen
// bytes at a time through ASCII: the message cache is hundreds of megabytes
// of mostly ASCII text and is checked at every start.

#include <QByteArrayView>

bool isValidUtf8Text(QByteArrayView bytes);

struct Utf8Step {
    int length;  // of the well-formed sequence, or of the maximal invalid subpart (at least 1)
    bool valid;
};

// The sequence that starts at `p` and must end before `end` (p < end).
inline Utf8Step utf8StepAt(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return {1, true};
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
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
        return {1, false};
    }
    for (int k = 1; k < length; ++k) {
        if (end - p <= k || p[k] < low || p[k] > high)
            return {k, false};
        low = 0x80;
        high = 0xBF;
    }
    return {length, true};
}

// The code point of a well-formed sequence of `length` bytes (see utf8StepAt).
inline char32_t utf8CodePoint(const unsigned char *p, int length)
{
    static constexpr unsigned char leadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = p[0] & leadMask[length];
    for (int k = 1; k < length; ++k)
        cp = (cp << 6) | (p[k] & 0x3F);
    return cp;
}
