// The octet-text codecs the MIME decoders run over every body: strict base64,
// hexadecimal escapes (quoted-printable and percent-encoding) and the removal
// of soft line breaks. Each is checked against a plain reference on random
// input as well as on the cases that decide its strictness.

#include "text/octet_text.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

// Compares OctetText functions with answers reached by another route: fixed tables, Qt's own
// encoder and string searches, or a small decoder written inside the test. The random tests use
// generators seeded with constants, so a failing round comes back when the test is run again with
// the same library. Lengths cycle with the round number from zero upwards, which brings in empty
// input. The alphabets are short, and a character listed twice is drawn twice as often, so the
// marks looked for meet frequently.
QString randomText(std::mt19937 &random, QStringView alphabet, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet[std::uniform_int_distribution<qsizetype>(0, alphabet.size() - 1)(random)];
    return text;
}

QByteArray randomBytes(std::mt19937 &random, int length)
{
    // The draw is made as int and then narrowed, because the standard does not allow a character
    // type in uniform_int_distribution.
    QByteArray bytes;
    for (int i = 0; i < length; ++i)
        bytes += char(std::uniform_int_distribution<int>(0, 255)(random));
    return bytes;
}

} // namespace

TEST(Base64Strict, DecidesStrictnessCaseByCase)
{
    const struct {
        const char16_t *text;
        bool skipSpace;
        // An empty optional means the text is refused, while one holding an empty array means it
        // was accepted and decoded to nothing. In the YR== row, Y is 24 and R is 17, giving the
        // bits 011000 010001: the first eight make "a" and the last four, 0001, are dropped.
        std::optional<QByteArray> expected;
    } cases[] = {
        {u"", false, QByteArray()},
        {u"YWJj", false, QByteArray("abc")},
        {u"YWI=", false, QByteArray("ab")},
        {u"YQ==", false, QByteArray("a")},
        {u"YR==", false, QByteArray("a")},  // bits left over are ignored
        {u"-_-_", false, QByteArray("\xfb\xff\xbf", 3)},  // URL-safe alphabet
        {u"+/+/", false, QByteArray("\xfb\xff\xbf", 3)},
        {u"YW Jj", true, QByteArray("abc")},
        {u"YW\r\nJj\u00a0", true, QByteArray("abc")},  // any ECMAScript white space
        {u"YW Jj", false, std::nullopt},
        {u"YWJ", false, std::nullopt},      // length not a multiple of four
        {u"Y===", false, std::nullopt},     // more than two "="
        {u"YQ==YQ==", false, std::nullopt}, // data after padding
        {u"YQ=a", false, std::nullopt},
        {u"YW*j", false, std::nullopt},     // not base64
        {u"YW\u00e9j", true, std::nullopt},
        {u"====", false, std::nullopt},
        {u"YQ= =", true, QByteArray("a")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(OctetText::decodeBase64Strict(QString::fromUtf16(c.text), c.skipSpace), c.expected);
    }
}

TEST(Base64Strict, DecodesWhatQtEncodesWithWhiteSpaceAnywhere)
{
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        // Lengths run from 0 to 96, so the encoded text ends in no, one or two "=". As 97 is odd,
        // a length that meets one alphabet in this cycle meets the other in the next.
        const QByteArray bytes = randomBytes(random, round % 97);
        const bool urlSafe = round % 2 == 1;
        const QString encoded = QString::fromLatin1(
            bytes.toBase64(urlSafe ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding));
        QString spaced;
        for (const QChar c : encoded) {
            spaced += c;
            if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
                spaced += round % 3 == 0 ? QStringLiteral("\r\n") : QStringLiteral(" ");
        }
        ASSERT_EQ(OctetText::decodeBase64Strict(spaced, true), bytes) << spaced.toStdString();
        ASSERT_EQ(OctetText::decodeBase64Strict(encoded, false), bytes) << encoded.toStdString();
    }
}

TEST(HexEscapes, DecodeEscapesAndEncodeEverythingElseAsUtf8)
{
    const struct {
        const char16_t *text;
        bool softLineBreaks;
        // Escapes yield raw octets that are not encoded again: =C3=A9 gives the two octets of é.
        // The "A" kept as a separate literal would otherwise be read as another hexadecimal digit
        // of \xa9.
        QByteArray expected;
    } cases[] = {
        {u"caf=C3=A9", true, QByteArray("caf\xc3\xa9")},
        {u"a=\nb", true, QByteArray("ab")},
        {u"a=\nb", false, QByteArray("a=\nb")},
        {u"=4", true, QByteArray("=4")},      // escape cut by the end
        {u"=G1=", true, QByteArray("=G1=")},  // not hexadecimal
        {u"\u00e9=41", true, QByteArray("\xc3\xa9" "A")},
        {u"\U0001F600", true, QByteArray("\xf0\x9f\x98\x80")},
        {u"x\xd800y", true, QByteArray("x\xef\xbf\xbdy")},  // lone surrogate
        {u"%41%zz", false, QByteArray("A%zz")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        const char16_t escape = QStringView(c.text).startsWith(u'%') ? u'%' : u'=';
        EXPECT_EQ(OctetText::decodeHexEscapes(QString::fromUtf16(c.text), escape, c.softLineBreaks), c.expected);
    }
}

TEST(HexEscapes, TextThatGrowsManyTimesOverIsWrittenWhole)
{
    // Every character here takes three octets or more: the output outgrows
    // a buffer sized for ASCII many times over.
    const QString text = QString(3000, QChar(0x20AC)) + QStringLiteral("=41") + QString::fromUcs4(U"\U0001F600", 1);
    // 3000 euro signs of three octets, the escaped A and a four-octet emoji make 9005 octets from
    // 3005 UTF-16 units.
    const QByteArray expected = QString(3000, QChar(0x20AC)).toUtf8() + "A" + "\xf0\x9f\x98\x80";
    EXPECT_EQ(OctetText::decodeHexEscapes(text, u'=', true), expected);
}

TEST(HexEscapes, RandomTextAgreesWithAReferenceDecoder)
{
    std::mt19937 random(5);
    // The second alphabet is mostly plain ASCII: long runs between escapes.
    const QString alphabets[] = {QStringLiteral("=\n4aF9gz \u00e9\u20ac"),
                                 QStringLiteral("=4aF9gz bcdeghijklmnopqrstuvwxyBCDEGH.,;:!\n\u00e9")};
    for (int round = 0; round < 1000; ++round) {
        const QString text = randomText(random, alphabets[round % 2], round % 61);
        QByteArray expected;
        for (qsizetype i = 0; i < text.size();) {
            // The soft break is tested before the escape, since toInt would skip the line feed in
            // "\n4" and accept the rest as 4.
            if (text[i] == u'=' && i + 1 < text.size() && text[i + 1] == u'\n') {
                i += 2;
                continue;
            }
            bool ok = false;
            const int value = text[i] == u'=' && i + 2 < text.size() ? text.mid(i + 1, 2).toInt(&ok, 16) : 0;
            // toInt ignores white space at either end, so "4 " would pass as 4; the two searches
            // reject such pairs. A sign would pass too, but neither alphabet has one.
            const bool bothHex = ok && text.mid(i + 1, 2).indexOf(u' ') < 0 && text.mid(i + 1, 2).indexOf(u'\n') < 0;
            if (bothHex) {
                expected += char(value);
                i += 3;
            } else {
                // One UTF-16 unit at a time is enough because the alphabets hold no surrogates. A
                // "=" that starts no escape is copied alone, so "==41" gives "=" and then "A".
                expected += QString(text[i]).toUtf8();
                ++i;
            }
        }
        ASSERT_EQ(OctetText::decodeHexEscapes(text, u'=', true), expected) << text.toStdString();
    }
}

TEST(SoftLineBreaks, EveryEqualsLineFeedPairGoesLeftToRight)
{
    std::mt19937 random(3);
    const QString alphabet = QStringLiteral("=\na");
    for (int round = 0; round < 500; ++round) {
        const QString text = randomText(random, alphabet, round % 40);
        // The result is not scanned again: "==\n\n" loses its middle pair and becomes "=\n", which
        // stays.
        ASSERT_EQ(OctetText::withoutSoftLineBreaks(text), QString(text).replace(QStringLiteral("=\n"), QString()))
            << text.toStdString();
    }
}

TEST(TwoHyphenLines, FoundWhereverALineFeedPrecedesThem)
{
    std::mt19937 random(11);
    const QString alphabet = QStringLiteral("-\n-a b\r");
    for (int round = 0; round < 2000; ++round) {
        // The line feed is part of the mark, so "--a" at the very start of a text does not count,
        // nor does "\r--".
        const QString text = randomText(random, alphabet, round % 50);
        ASSERT_EQ(OctetText::hasLineStartingWithTwoHyphens(text), text.contains(QStringLiteral("\n--")))
            << text.toStdString();
    }
}

TEST(SoftBreaksAndDelimiters, OnePassFindsWhatTheTwoSearchesFind)
{
    // Both marks alone, together, overlapping ("=\n--") and at every offset
    // of the eight-position steps and of the tail.
    std::mt19937 random(29);
    const QString alphabet = QStringLiteral("-\n=-a\n ");
    bool sawBoth = false, sawNeither = false;
    for (int round = 0; round < 4000; ++round) {
        const QString text = randomText(random, alphabet, round % 60);
        const OctetText::SoftBreaksAndDelimiters found = OctetText::softBreaksAndDelimiters(text);
        const bool delimiter = text.contains(QStringLiteral("\n--"));
        const bool softBreak = text.contains(QStringLiteral("=\n"));
        ASSERT_EQ(found.lineStartingWithTwoHyphens, delimiter) << text.toStdString();
        ASSERT_EQ(found.softLineBreak, softBreak) << text.toStdString();
        sawBoth = sawBoth || (delimiter && softBreak);
        // Very short texts easily lack both marks, so only those above twenty characters count,
        // long enough for two eight-position steps and a tail.
        sawNeither = sawNeither || (!delimiter && !softBreak && text.size() > 20);
    }
    EXPECT_TRUE(sawBoth && sawNeither);
}
