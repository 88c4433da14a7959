#pragma once

// Whitespace as ECMAScript's \s and String.prototype.trim understand it (the
// one definition of that set: the pattern classes of ecma_regex.h and the
// octet-text variant are built from it), with linear-time collapsing. Long whitespace runs in hostile mail make a regex
// such as \s+ rescan the run from every start position; these loops do not.

#include <QString>
#include <QStringView>

// U+0009-000D, U+0020, U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F,
// U+205F, U+3000, U+FEFF. Unlike QChar::isSpace, U+0085 is not whitespace.
constexpr bool isEcmaWhitespace(char16_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0xA0)
        return false;
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// What trimming removes at the ends: the same, plus U+0085 NEXT LINE (the
// Unicode White_Space set), as the stored-message code trims too.
constexpr bool isTrimmedWhitespace(char16_t c)
{
    return isEcmaWhitespace(c) || c == 0x85;
}

// The first position at or after `pos` that holds no whitespace (the size
// of the text when there is none).
inline qsizetype skipEcmaWhitespace(QStringView text, qsizetype pos)
{
    while (pos < text.size() && isEcmaWhitespace(text[pos].unicode()))
        ++pos;
    return pos;
}

// The punctuation that white space before it is dropped for: , . ; : ! ?
constexpr bool isClosingPunctuation(char16_t c)
{
    return c == u',' || c == u'.' || c == u';' || c == u':' || c == u'!' || c == u'?';
}

// The text without leading and trailing whitespace (isTrimmedWhitespace).
QString trimWhitespace(const QString &text);

// Every whitespace run replaced by one space, then trimmed.
QString collapseEcmaWhitespace(const QString &text);

// What a text's white space is known to be, so that a scan can leave out tests.
enum class WhiteSpaceForm {
    Any,
    // Single U+0020 spaces only, none at either end: as collapseEcmaWhitespace
    // and collapseWhitespaceBeforePunctuation leave it.
    SingleSpaces,
};

// As collapseEcmaWhitespace, but a run directly followed by one of , . ; : ! ?
// is removed instead of becoming a space.
QString collapseWhitespaceBeforePunctuation(const QString &text);
