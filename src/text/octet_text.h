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

#include "text/ecma_whitespace.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace OctetText {

// ECMAScript white space except U+00A0, the only one in 0x80-0xFF.
constexpr bool isSpace(char16_t c)
{
    return c != 0xA0 && isEcmaWhitespace(c);
}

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

// Packs each unit of `text` into one byte of `out` (room for text.size()
// bytes), sixteen at a time, and returns all units ORed together: above 0xFF
// when some unit did not fit (the bytes are then not the text), below 0x80
// when the text is ASCII.
char16_t packOctets(QStringView text, char *out);

// Strict UTF-8: nullopt for any malformed, truncated or overlong sequence,
// an encoded surrogate or a code point above U+10FFFF.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

// The strict UTF-8 reading of octet text (one unit per octet), or nothing
// where the text stays as it is: when it is all ASCII, holds a unit above
// 0xFF (it is no longer octet text) or is not well-formed UTF-8.
std::optional<QString> decodeUtf8OfOctetText(QStringView octets);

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

// The bytes of the text with each escape character followed by two
// hexadecimal digits taken as that byte, and every other character as its
// UTF-8 encoding. With softLineBreaks, the escape character followed by "\n"
// is dropped (quoted-printable).
QByteArray decodeHexEscapes(QStringView text, char16_t escape, bool softLineBreaks);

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

// Both marks a transfer-encoded body is looked at for, in one pass: a line
// after the first starting with "--" (as hasLineStartingWithTwoHyphens) and
// a soft line break "=\n".
struct SoftBreaksAndDelimiters {
    bool lineStartingWithTwoHyphens = false;
    bool softLineBreak = false;
};
SoftBreaksAndDelimiters softBreaksAndDelimiters(QStringView text);

// Delimiter lines of an enclosing multipart that ended up inside a body
// ("\n--", boundary characters ending in one or two hyphens, and the white
// space after them) replaced by "\n".
QString withoutStrayDelimiterLines(const QString &body);

// The text with every "=\n" removed.
QString withoutSoftLineBreaks(QStringView text);

// The first position at or after `from` holding `first` with `second` right
// after it; -1 when there is none. Eight positions at a time.
qsizetype indexOfPair(QStringView text, qsizetype from, char16_t first, char16_t second);

} // namespace OctetText
