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

// Value 0-15 of a hexadecimal digit, -1 for anything else.
int hexValue(char16_t c);

} // namespace OctetText
