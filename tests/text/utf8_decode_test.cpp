// Decoding UTF-8 into text: the strict form refuses anything malformed, the
// lenient one puts one U+FFFD in place of each maximal invalid subpart (the
// Unicode recommendation), so a cut sequence costs one character, not three.

#include "text/octet_text.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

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
