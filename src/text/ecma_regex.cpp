/*
 * Builds regex character-class contents by testing each UTF-16 unit with isEcmaWhitespace and
 * merging neighbours into ranges.
 */
#include "text/ecma_regex.h"

namespace EcmaRegex {

QString whitespaceClassContents()
{
    const auto escaped = [](char32_t c) { return QStringLiteral("\\x{%1}").arg(uint(c), 0, 16); };
    QString contents;
    // A char16_t counter would wrap after 0xFFFF and never end the loop.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (!isEcmaWhitespace(char16_t(c)))
            continue;
        char32_t last = c;
        while (last < 0xFFFF && isEcmaWhitespace(char16_t(last + 1)))
            ++last;
        contents += escaped(c);
        // U+0009 to U+000D give \x{9}-\x{d}; a lone U+00A0 gives \x{a0}.
        if (last > c)
            contents += QLatin1Char('-') + escaped(last);
        c = last;
    }
    return contents;
}

} // namespace EcmaRegex
