#pragma once

// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above
// U+10FFFF), the same verdict as QByteArrayView::isValidUtf8 but sixteen
// bytes at a time through ASCII: the message cache is hundreds of megabytes
// of mostly ASCII text and is checked at every start.

#include <QByteArrayView>

bool isValidUtf8Text(QByteArrayView bytes);
