#pragma once

// ASCII-only letter case and digits, the way ECMAScript patterns with the i
// flag (and no u flag) compare: a non-ASCII character never equals an ASCII
// one, unlike Qt's case folding (which takes U+212A KELVIN SIGN for "k").

#include <QLatin1StringView>
#include <QStringView>

namespace AsciiText {

constexpr char16_t toLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

constexpr bool equalsIgnoringCase(char16_t a, char16_t b)
{
    return a == b || (a < 0x80 && b < 0x80 && toLower(a) == toLower(b));
}

// Whether `text` holds `word` at `at`, in any ASCII letter case.
inline bool startsWithIgnoringCase(QStringView text, qsizetype at, QLatin1StringView word)
{
    if (at < 0 || text.size() - at < word.size())
        return false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        if (!equalsIgnoringCase(text[at + k].unicode(), char16_t(uchar(word[k].toLatin1()))))
            return false;
    }
    return true;
}

// Value 0-15 of a hexadecimal digit, -1 for anything else.
constexpr int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace AsciiText
