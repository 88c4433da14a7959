#pragma once

// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above
// U+10FFFF), the same verdict as QByteArrayView::isValidUtf8 but sixteen
// bytes at a time through ASCII: the message cache is hundreds of megabytes
// of mostly ASCII text and is checked at every start.

#include <QByteArrayView>

bool isValidUtf8Text(QByteArrayView bytes);

// Length of the valid UTF-8 sequence that starts at `p` (a byte of 0x80 or
// more) and ends before `end`, or 0 when there is none.
inline int utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = p[0];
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
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    }
    return length;
}
