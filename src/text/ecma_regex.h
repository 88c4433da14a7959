#pragma once

// Building blocks for patterns written with ECMAScript semantics in mind.
// PCRE2's \s misses several characters that ECMAScript's \s matches, so every
// pattern that means "white space" uses these classes instead of \s / \S.
// They are built from isEcmaWhitespace, the one definition of that set.

#include "text/ecma_whitespace.h"

#include <QString>

namespace EcmaRegex {

// Contents of ECMAScript's \s class, for use inside [...].
QString whitespaceClassContents();
inline const QString whitespaceChars = whitespaceClassContents();

// ECMAScript \s and \S as complete classes.
inline const QString space = QStringLiteral("[") + whitespaceChars + QStringLiteral("]");
inline const QString nonSpace = QStringLiteral("[^") + whitespaceChars + QStringLiteral("]");

// ECMAScript's "." (no dotAll): anything but a line terminator.
inline constexpr char anyButLineEnd[] = "[^\\n\\r\\x{2028}\\x{2029}]";

} // namespace EcmaRegex
