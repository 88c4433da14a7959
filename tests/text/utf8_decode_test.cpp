// Decoding UTF-8 into text: the strict form refuses anything malformed, the
// lenient one puts one U+FFFD in place of each maximal invalid subpart (the
// Unicode recommendation), so a cut sequence costs one character, not three.

#include "text/octet_text.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

std::string show(const QString &text)
{
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += char(c.unicode());
        else
            out += "<U+" + QString::number(c.unicode(), 16).toUpper().toStdString() + ">";
    }
    return out;
}

} // namespace

TEST(Utf8Decode, LenientReplacesEachMaximalInvalidSubpart)
{
    const QString r(QChar(0xFFFD));
    const struct {
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"a\xc3\xa9" "b", QStringLiteral("a\u00e9b")},
        {"\xf0\x9f\x98\x80", QString::fromUcs4(U"\U0001F600", 1)},
        {"\xf0\x9f\x98", r},                          // cut four-byte sequence: one
        {"\xe2\x82" "x", r + u'x'},                   // cut three-byte sequence before ASCII
        {"\xe2\x28\xa1", r + u'(' + r},
        {"\xc0\x80", r + r},                          // never a lead byte, then a stray continuation
        {"\xed\xa0\x80", r + r + r},                  // a surrogate: the second byte is out of range
        {"\xf4\x90\x80\x80", r + r + r + r},          // above U+10FFFF
        {"\xe0\x80\xaf", r + r + r},                  // overlong
        {"\xf1\x80\x80\xc3\xa9", r + QStringLiteral("\u00e9")},
        {"\x80\xbf", r + r},
        {"\xff", r},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(show(OctetText::decodeUtf8Lenient(c.bytes)), show(c.expected)) << c.bytes.toHex(' ').toStdString();
        EXPECT_FALSE(c.expected.contains(r) && OctetText::decodeUtf8Strict(c.bytes).has_value())
            << c.bytes.toHex(' ').toStdString();
    }
}

TEST(Utf8Decode, StrictAgreesWithQtOnRandomBytes)
{
    std::mt19937 random(1215);
    const unsigned char sprinkled[] = {0x80, 0xa0, 0xbf, 0xc2, 0xc3, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        const int size = int(random() % 24);
        for (int i = 0; i < size; ++i)
            bytes += random() % 3 ? char(0x20 + random() % 0x5f) : char(sprinkled[random() % std::size(sprinkled)]);
        const std::optional<QString> strict = OctetText::decodeUtf8Strict(bytes);
        ASSERT_EQ(strict.has_value(), QByteArrayView(bytes).isValidUtf8()) << bytes.toHex(' ').toStdString();
        if (strict) {
            ASSERT_EQ(*strict, QString::fromUtf8(bytes));
            ASSERT_EQ(OctetText::decodeUtf8Lenient(bytes), *strict);
        }
    }
}

// Long runs of ASCII with accented letters and other sequences between them:
// the sixteen-octet path stops inside its chunk at every possible place.
TEST(Utf8Decode, LongMostlyAsciiTextAgreesWithQt)
{
    std::mt19937 random(1216);
    const QByteArray sequences[] = {"\xc3\xa9", "\xc2\x80", "\xdf\xbf", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                    "\xc3",     "\x80",     "\xc1\xbf", "\xe0\x80\xaf"};
    for (int round = 0; round < 5000; ++round) {
        QByteArray bytes;
        const int size = int(random() % 80);
        for (int i = 0; i < size; ++i)
            bytes += random() % 8 ? QByteArray(1, char(0x20 + random() % 0x5f))
                                  : sequences[random() % (round % 2 ? 5 : std::size(sequences))];
        const std::optional<QString> strict = OctetText::decodeUtf8Strict(bytes);
        ASSERT_EQ(strict.has_value(), QByteArrayView(bytes).isValidUtf8()) << bytes.toHex(' ').toStdString();
        if (strict) {
            ASSERT_EQ(*strict, QString::fromUtf8(bytes)) << bytes.toHex(' ').toStdString();
            ASSERT_EQ(OctetText::decodeUtf8Lenient(bytes), *strict);
        } else {
            ASSERT_TRUE(OctetText::decodeUtf8Lenient(bytes).contains(QChar(0xFFFD)));
        }
    }
}

// Octet text (one unit per octet) read as UTF-8 straight from its units:
// what reading its Latin-1 bytes strictly gives, and nothing where the text
// stays as it is (all ASCII, a unit above 0xFF, malformed). Pieces of every
// kind fall at every offset of the eight-unit groups; units above 0xFF whose
// low bits look like a continuation octet must not pass for one.
TEST(Utf8Decode, OctetTextReadsAsItsBytesRead)
{
    const auto octets = [](const char *bytes) { return QString::fromLatin1(bytes); };
    const QString pieces[] = {
        octets("a"), octets("texto comum "), octets("\xc3\xa9"), octets("\xc3\xa7\xc3\xa3"), octets("\xe2\x82\xac"),
        octets("\xf0\x9f\x98\x80"), octets("\x80"), octets("\xc3"), octets("\xc0\xaf"), octets("\xe0\x80\x80"),
        octets("\xed\xa0\x80"), octets("\xf4\x90\x80\x80"), octets("\xff"), QString(QChar(0x100)),
        octets("\xc3") + QChar(0x1A9), octets("\xe2") + QChar(0x182) + octets("\xac"), QString(QChar(0x20AC)),
    };
    const auto reference = [](const QString &text) -> std::optional<QString> {
        if (text.isEmpty() || OctetText::hasCharAbove255(text) || OctetText::isAscii(text))
            return std::nullopt;
        return OctetText::decodeUtf8Strict(text.toLatin1());
    };
    std::mt19937 random(1216);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> oneIn(0, 5);
    bool sawDecoded = false, sawKept = false;
    for (int round = 0; round < 20000; ++round) {
        QString text(round % 9, u'x');
        const int count = 1 + round % 7;
        for (int i = 0; i < count; ++i) {
            // Mostly valid pieces, so that many texts decode.
            const size_t pick = piece(random);
            text += oneIn(random) == 0 || pick < 6 ? pieces[pick] : pieces[pick % 6];
        }
        const std::optional<QString> expected = reference(text);
        (expected ? sawDecoded : sawKept) = true;
        const std::optional<QString> decoded = OctetText::decodeUtf8OfOctetText(text);
        ASSERT_EQ(decoded.has_value(), expected.has_value()) << show(text);
        if (expected) {
            ASSERT_EQ(*decoded, *expected) << show(text);
        }
    }
    EXPECT_TRUE(sawDecoded && sawKept);
    EXPECT_FALSE(OctetText::decodeUtf8OfOctetText(QString()).has_value());
}
