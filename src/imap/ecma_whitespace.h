#pragma once

// Character-level counterparts of ECMAScript's \s, trim() and "collapse every
// whitespace run to one space", for the text scanners of the fetch parser that
// are written as plain loops instead of regular expressions.

#include <QChar>
#include <QString>
#include <QStringView>

namespace EcmaWhitespace {

// ECMAScript WhiteSpace and LineTerminator (the \s class). Unlike QChar::isSpace
// this excludes U+0085 and includes U+FEFF.
constexpr bool isSpace(char16_t c)
{
    switch (c) {
    case u'\t': case u'\n': case 0x0B: case u'\f': case u'\r': case u' ':
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

inline bool isSpace(QChar c) { return isSpace(c.unicode()); }

inline QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

inline bool isBlank(QStringView text) { return trimmed(text).isEmpty(); }

// Every run of whitespace becomes one space; the result is trimmed.
inline QString collapsed(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (isSpace(c)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !result.isEmpty())
            result.append(u' ');
        pendingSpace = false;
        result.append(c);
    }
    return result;
}

} // namespace EcmaWhitespace
