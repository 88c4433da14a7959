// Header lines are found by a vector scan over candidate line starts; it must
// find exactly the lines a plain line-by-line walk finds.

#include "mime/header_lines.h"
#include "text/ascii_text.h"
#include "text/octet_text.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace {

// The line-by-line walk: every position at 0 or after a line terminator, at
// or after `from`, tried with every name in order.
std::optional<std::pair<qsizetype, qsizetype>> referenceFind(QStringView text, qsizetype from,
                                                             const std::vector<QStringView> &names)
{
    for (qsizetype start = from; start < text.size(); ++start) {
        if (start > 0 && !OctetText::isLineTerminator(text[start - 1].unicode()))
            continue;
        for (size_t index = 0; index < names.size(); ++index) {
            const QStringView name = names[index];
            if (start + name.size() >= text.size())
                continue;
            bool same = true;
            for (qsizetype k = 0; k < name.size() && same; ++k)
                same = AsciiText::equalsIgnoringCase(text[start + k].unicode(), name[k].unicode());
            if (same && text[start + name.size()] == u':')
                return std::pair{qsizetype(index), start};
        }
    }
    return std::nullopt;
}

std::optional<HeaderLineMatch> findWith(QStringView text, qsizetype from, const std::vector<QStringView> &names)
{
    HeaderLineFinder finder(text);
    switch (names.size()) {
    case 1: return finder.find(from, {names[0]});
    case 2: return finder.find(from, {names[0], names[1]});
    case 5: return finder.find(from, {names[0], names[1], names[2], names[3], names[4]});
    }
    return std::nullopt;
}

} // namespace

TEST(HeaderLineFinder, FindsTheLinesALineByLineWalkFinds)
{
    // Every line terminator, both letter cases, look-alikes of the first
    // letter, and texts long enough for several vector steps.
    const QString alphabet = QStringLiteral("\n\r\u2028\u2029CcTtOoXx-:: \t\u0143\u0163");
    const std::vector<std::vector<QStringView>> nameSets = {
        {u"Co"},
        {u"To", u"Ct"},
        // More first letters than the vector filter holds, and one that is
        // not a letter.
        {u"x", u"T", u"o", u"C", u"-t"},
    };
    std::mt19937 random(17);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = round % 70;
        for (int i = 0; i < length; ++i)
            text += alphabet[std::uniform_int_distribution<qsizetype>(0, alphabet.size() - 1)(random)];
        const auto &names = nameSets[round % nameSets.size()];
        const qsizetype from = round % 3 == 0 ? std::uniform_int_distribution<qsizetype>(0, length)(random) : 0;
        const auto expected = referenceFind(text, from, names);
        const auto found = findWith(text, from, names);
        ASSERT_EQ(found.has_value(), expected.has_value()) << "round " << round;
        if (found) {
            ASSERT_EQ(found->nameIndex, expected->first) << "round " << round;
            ASSERT_EQ(found->nameStart, expected->second) << "round " << round;
        }
    }
}

TEST(HeaderLineFinder, ReadsTheValueWithItsContinuationLines)
{
    const QString text = QStringLiteral("Subject: x\nContent-Type: text/plain;\n charset=utf-8\nX: y");
    const auto match = HeaderLineFinder(text).find(0, {u"content-type"});
    ASSERT_TRUE(match);
    EXPECT_EQ(text.mid(match->valueStart, match->valueEnd - match->valueStart),
              QStringLiteral("text/plain;\n charset=utf-8"));
}

// The index of one first letter must answer as the finder does, from any
// position, for one name or several.
TEST(HeaderLineIndex, AnswersAsTheFinderDoes)
{
    const QString alphabet = QStringLiteral("\n\r\u2028\u2029CcOoTtXx-:: \t\u0143\u0163");
    const std::vector<std::vector<QStringView>> nameSets = {{u"Co"}, {u"cT", u"Co"}, {u"C"}};
    std::mt19937 random(29);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = round % 70;
        for (int i = 0; i < length; ++i)
            text += alphabet[std::uniform_int_distribution<qsizetype>(0, alphabet.size() - 1)(random)];
        const HeaderLineIndex index(text, u'C');
        const auto &names = nameSets[round % nameSets.size()];
        const qsizetype from = round % 2 == 0 ? std::uniform_int_distribution<qsizetype>(0, length)(random) : 0;
        const auto expected = findWith(text, from, names);
        const auto found = names.size() == 1 ? index.find(from, {names[0]}) : index.find(from, {names[0], names[1]});
        ASSERT_EQ(found.has_value(), expected.has_value()) << "round " << round;
        if (found) {
            ASSERT_EQ(found->nameIndex, expected->nameIndex) << "round " << round;
            ASSERT_EQ(found->nameStart, expected->nameStart) << "round " << round;
            ASSERT_EQ(found->valueEnd, expected->valueEnd) << "round " << round;
        }
    }
    EXPECT_TRUE(HeaderLineIndex(QString(), u'c').covers({u"Content-Type", u"content-id"}));
    EXPECT_FALSE(HeaderLineIndex(QString(), u'c').covers({u"Content-Type", u"From"}));
}

// An index taken from the index of an enclosing text must answer for its
// slice as an index built from the slice itself.
TEST(HeaderLineIndex, TakenFromAnEnclosingTextAnswersAsOneOfItsOwn)
{
    const QString alphabet = QStringLiteral("\n\r\u2028CcOoTt-: \t");
    std::mt19937 random(31);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = 1 + round % 60;
        for (int i = 0; i < length; ++i)
            text += alphabet[std::uniform_int_distribution<qsizetype>(0, alphabet.size() - 1)(random)];
        const qsizetype offset = std::uniform_int_distribution<qsizetype>(0, length)(random);
        const qsizetype sliceLength = std::uniform_int_distribution<qsizetype>(0, length - offset)(random);
        const QString slice = text.mid(offset, sliceLength);
        const HeaderLineIndex enclosing(text, u'c');
        const HeaderLineIndex taken(slice, enclosing, offset);
        const HeaderLineIndex own(slice, u'c');
        for (qsizetype from = 0; from <= slice.size(); ++from) {
            const auto expected = own.find(from, {u"Co"});
            const auto found = taken.find(from, {u"Co"});
            ASSERT_EQ(found.has_value(), expected.has_value()) << "round " << round << " from " << from;
            if (found)
                ASSERT_EQ(found->nameStart, expected->nameStart) << "round " << round;
        }
    }
}
