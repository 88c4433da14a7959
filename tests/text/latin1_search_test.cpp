// Searching and signing text held as Latin-1 octets must answer exactly as
// the same characters held as UTF-16 do.

#include "support/repeatable_random.h"
#include "text/caseless_search.h"
#include "text/pair_signature.h"

#include <QStringList>

#include <gtest/gtest.h>

// Texts of every length around the 16- and 32-octet steps of the scans, from
// an alphabet of letters in both cases, accented capitals and characters
// whose case mapping leaves Latin-1 (ß, µ, ÿ); needles from one to nine
// characters, often cut from the text itself so that matches fall on either
// side of a step.
TEST(LoweredLatin1Needle, OctetsAnswerAsTheirUtf16TextAndAsLowerCasing)
{
    const QString alphabet = QStringLiteral("aAoOçÇãÃéÉßµÿÀÞþ -.\n\u00A0\u00FF\u00D7");
    RepeatableRandom next(2027);
    const auto randomText = [&](qsizetype length) {
        QString text;
        for (qsizetype i = 0; i < length; ++i) text += alphabet[int(next() % alphabet.size())];
        return text;
    };
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        const QString text = randomText(qsizetype(next() % 110));
        QString needle;
        if (round % 3 != 0 && text.size() > 1) {
            const qsizetype start = qsizetype(next() % (text.size() - 1));
            needle = text.mid(start, 1 + qsizetype(next() % 9)).toLower();
        } else {
            needle = randomText(1 + qsizetype(next() % 3)).toLower();
        }
        // Only a Latin-1 lowered needle is searched this way (the filter
        // checks); ß, µ and ÿ lower-case to themselves.
        ASSERT_TRUE(isLatin1Text(needle));
        const LoweredLatin1Needle search(needle);
        const QByteArray octets = text.toLatin1();
        const bool expected = text.toLower().contains(needle);
        found += expected;
        ASSERT_EQ(search.inLatin1(octets), expected) << text.toStdString() << " / " << needle.toStdString();
        ASSERT_EQ(search.in(text), expected ? LoweredLatin1Needle::Found::yes : LoweredLatin1Needle::Found::no);
    }
    // Both answers occur often enough to mean something.
    EXPECT_GT(found, 1000);
    EXPECT_LT(found, 2500);
}

TEST(PairSignatureBuilder, OctetsGiveTheSignatureOfTheirUtf16Text)
{
    const QStringList texts = {QString(), QStringLiteral("a"), QStringLiteral("Olá, Ação!"),
                               QStringLiteral("ÀÉÎÕÜ àéîõü ßµÿ\u00D7\u00F7"),
                               QStringLiteral("Reunião de orçamento às 14h, não")};
    for (const QString &text : texts) {
        PairSignatureBuilder fromUtf16;
        ASSERT_TRUE(fromUtf16.addLatin1Lowered(QStringView(text)));
        PairSignatureBuilder fromOctets;
        fromOctets.addLatin1Lowered(QByteArrayView(text.toLatin1()));
        EXPECT_EQ(fromOctets.finish(), fromUtf16.finish()) << text.toStdString();
        if (text.size() > 1) {
            PairSignatureBuilder other;
            other.addLatin1Lowered(QByteArrayView(QStringLiteral("zq").toLatin1()));
            EXPECT_NE(other.finish(), fromOctets.finish());
        }
    }
}
