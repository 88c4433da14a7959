// The vector scan for undecoded base64 against looksLikeEncodedBlobByRuns, the
// character-by-character test it replaces in the fetch parser: runs that
// start, end and break at every position of an eight-character group, white
// space inside runs, and characters from U+00A0 on, where the scan steps
// character by character.

#include "reply_history_reference.h"
#include "qstring_printing.h"
#include "text/base64_run.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

TEST(Base64Run, FindsRunsOfTheMinimumLength)
{
    const QString run119 = QString(119, u'A');
    const struct {
        const char *name;
        QString text;
        bool found;
    } cases[] = {
        {"119 characters", run119, false},
        {"120 characters", run119 + u8("/"), true},
        {"119 after an offset", u8("x.") + run119 + u8("."), false},
        {"120 after an offset", u8("xyz.") + run119 + u8("+."), true},
        {"wrapped over lines", QString(76, u'Q') + u8("\r\n") + QString(40, u'w') + u8("\n  ") + QString(4, u'='),
         true},
        {"white space from U+00A0 on inside", QString(60, u'9') + u8("\u00a0\u2003\ufeff") + QString(60, u'9'), true},
        {"U+0085 breaks a run", QString(60, u'9') + u8("\u0085") + QString(60, u'9'), false},
        {"a letter from Latin-1 breaks a run", QString(60, u'a') + u8("é") + QString(60, u'a'), false},
        {"punctuation breaks a run", QString(60, u'a') + u8("-") + QString(60, u'a'), false},
        {"prose", u8("Olá, tudo bem? Segue o relatório de março; qualquer dúvida, me avise. Abraços, Ana."), false},
        {"empty", QString(), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(holdsBase64Run(c.text, 120), c.found) << c.name;
        EXPECT_EQ(looksLikeEncodedBlobByRuns(c.text), c.found) << c.name;
    }
    EXPECT_TRUE(holdsBase64Run(u8("a.bc.d"), 2));
    EXPECT_FALSE(holdsBase64Run(u8("a.b c.d"), 3));
}

TEST(Base64Run, AgreesWithTheCharacterTestOnGeneratedText)
{
    // Runs of 100 to 140 base64 characters, broken and padded by everything
    // the scan tells apart, at every offset of an eight-character group.
    const char *breaks[] = {".", "é", "\u0085", "\u00a0", "\u3000", "\u2028", "\u2019", "\u200b", "-", "\t", " ", "\r\n", "@", "[", "`", "{"};
    const char *base64Pieces[] = {"A", "z", "Z", "a", "0", "9", "+", "/", "=", "Qm9t"};
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> breakPick(0, std::size(breaks) - 1);
    std::uniform_int_distribution<size_t> piecePick(0, std::size(base64Pieces) - 1);
    std::uniform_int_distribution<int> runLength(100, 140);
    std::uniform_int_distribution<int> oneIn(0, 39);
    std::uniform_int_distribution<int> offset(0, 7);
    bool sawRun = false, sawNone = false;
    for (int round = 0; round < 3000; ++round) {
        QString text = QString(offset(random), u'.');
        for (int segment = 0; segment < 3; ++segment) {
            const qsizetype end = text.size() + runLength(random);
            while (text.size() < end)
                text += u8(oneIn(random) == 0 ? breaks[breakPick(random)] : base64Pieces[piecePick(random)]);
            text += u8(breaks[breakPick(random)]);
        }
        const bool expected = looksLikeEncodedBlobByRuns(text);
        (expected ? sawRun : sawNone) = true;
        ASSERT_EQ(holdsBase64Run(text, 120), expected) << text.toStdString();
    }
    EXPECT_TRUE(sawRun && sawNone);
}

TEST(Base64Run, TextOfSingleSpacesScansAsAnyText)
{
    // The same kind of text with its white space collapsed, as visible text
    // comes: the scan that tells only spaces apart finds the same runs.
    const char *breaks[] = {".", "é", "\u0085", "\u2019", "-", " ", " ", "@", "[", "`", "{", "\u00ff", "\u0100"};
    const char *base64Pieces[] = {"A", "z", "Z", "a", "0", "9", "+", "/", "=", "Qm9t", " "};
    std::mt19937 random(11);
    std::uniform_int_distribution<size_t> breakPick(0, std::size(breaks) - 1);
    std::uniform_int_distribution<size_t> piecePick(0, std::size(base64Pieces) - 1);
    std::uniform_int_distribution<int> runLength(100, 150);
    std::uniform_int_distribution<int> oneIn(0, 39);
    bool sawRun = false, sawNone = false;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int segment = 0; segment < 3; ++segment) {
            const qsizetype end = text.size() + runLength(random);
            while (text.size() < end)
                text += u8(oneIn(random) == 0 ? breaks[breakPick(random)] : base64Pieces[piecePick(random)]);
            text += u8(breaks[breakPick(random)]);
        }
        text = collapseEcmaWhitespace(text);
        const bool expected = holdsBase64Run(text, 120);
        (expected ? sawRun : sawNone) = true;
        ASSERT_EQ(holdsBase64Run(text, 120, WhiteSpaceForm::SingleSpaces), expected) << text.toStdString();
    }
    EXPECT_TRUE(sawRun && sawNone);
}

} // namespace
