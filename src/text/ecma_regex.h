#pragma once

// Building blocks for patterns written with ECMAScript semantics in mind.
// PCRE2's \s misses several characters that ECMAScript's \s matches, so every
// pattern that means "white space" uses these classes instead of \s / \S.

#include <QString>

namespace EcmaRegex {

// Contents of ECMAScript's \s class, for use inside [...].
inline constexpr char whitespaceChars[] =
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

// ECMAScript \s and \S as complete classes.
inline const QString space = QStringLiteral("[") + QLatin1String(whitespaceChars) + QStringLiteral("]");
inline const QString nonSpace = QStringLiteral("[^") + QLatin1String(whitespaceChars) + QStringLiteral("]");

// ECMAScript's "." (no dotAll): anything but a line terminator.
inline constexpr char anyButLineEnd[] = "[^\\n\\r\\x{2028}\\x{2029}]";

} // namespace EcmaRegex
