#pragma once

// Low-level helpers shared by the MIME decoders: UTF-8 and base64 codecs with
// the exact strictness the decoders need, and white space handling that is
// safe for octet text.
//
// In octet text the characters 0x80-0xFF are single octets of a still
// undecoded byte sequence (0xA0 is often the second octet of a UTF-8 "à",
// 0x85 that of "Å"), so they must never be trimmed or collapsed as white
// space. The helpers below treat only ASCII white space, and the Unicode
// spaces above 0xFF, as white space.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace OctetText {

// ASCII white space, or a Unicode space character above 0xFF.
bool isSpace(char16_t c);

// ECMAScript's \s: isSpace plus U+00A0 (for text that is no octet text).
bool isEcmaSpace(char16_t c);

// The text without leading/trailing white space (see isSpace).
QStringView trimmed(QStringView text);
QString trimmedString(const QString &text);
QStringView trimmedLeft(QStringView text);
QStringView trimmedRight(QStringView text);

// Every run of white space (see isSpace) replaced by one space, then trimmed.
QString simplified(QStringView text);

// True when every character is below 0x80.
bool isAscii(QStringView text);

// True when some character is above 0xFF (the text is no longer octet text).
bool hasCharAbove255(QStringView text);

// Strict UTF-8: nullopt for any malformed, truncated or overlong sequence,
// an encoded surrogate or a code point above U+10FFFF.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

// Lenient UTF-8: each malformed sequence (maximal invalid subpart) becomes
// one U+FFFD.
QString decodeUtf8Lenient(QByteArrayView bytes);

// Strict base64 (standard or URL-safe alphabet, length a multiple of four,
// correct "=" padding). When skipSpace is set, ECMAScript white space is
// dropped first. nullopt on any error.
std::optional<QByteArray> decodeBase64Strict(QStringView text, bool skipSpace);

// Appends the UTF-8 encoding of the code point starting at text[i]; returns
// the number of UTF-16 units consumed (2 for a surrogate pair). A lone
// surrogate is encoded as U+FFFD.
qsizetype appendUtf8(QByteArray &out, QStringView text, qsizetype i);

// A line terminator in the ECMAScript sense: LF, CR, U+2028, U+2029.
inline bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// Position just after the first "\n" followed by a run of white space
// (ECMAScript \s) that holds another "\n", the run ending at its last "\n";
// -1 when there is none. (The end of the first match of /\n\s*\n/.)
qsizetype endOfFirstBlankLineRun(QStringView text);

// True when some line after the first starts with "--" (text holds "\n--").
bool hasLineStartingWithTwoHyphens(QStringView text);

// Delimiter lines of an enclosing multipart that ended up inside a body
// ("\n--", boundary characters ending in one or two hyphens, and the white
// space after them) replaced by "\n".
QString withoutStrayDelimiterLines(const QString &body);

// The text with every "=\n" removed.
QString withoutSoftLineBreaks(const QString &text);

// Value 0-15 of a hexadecimal digit, -1 for anything else.
int hexValue(char16_t c);

} // namespace OctetText
