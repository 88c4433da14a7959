#pragma once

// The named character references common in Portuguese mail ("amp", "nbsp",
// "ccedil", ...): the character for a name written without "&" and ";", or 0
// for a name outside this short list (HTML knows over two thousand).

#include <QStringView>

char32_t commonNamedCharacter(QStringView name);
