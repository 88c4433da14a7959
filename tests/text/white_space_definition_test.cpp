// The one definition of ECMAScript white space, and everything built on it:
// the pattern class, the octet-text variant and the ASCII helpers beside it.

#include "text/ascii_text.h"
#include "text/ecma_regex.h"
#include "text/ecma_whitespace.h"
#include "text/octet_text.h"

#include <QChar>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <set>

namespace {

// ECMAScript's WhiteSpace and LineTerminator code points (Unicode Zs included).
const std::set<char16_t> ecmaWhitespace = {
    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
    0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF,
};

} // namespace

TEST(WhiteSpaceDefinition, PredicateHoldsExactlyTheEcmaScriptSet)
{
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const auto unit = char16_t(c);
        ASSERT_EQ(isEcmaWhitespace(unit), ecmaWhitespace.count(unit) == 1) << "U+" << std::hex << unsigned(c);
    }
}

TEST(WhiteSpaceDefinition, PatternClassMatchesWhatThePredicateAccepts)
{
    const QRegularExpression space(QStringLiteral("^") + EcmaRegex::space + QStringLiteral("\\z"));
    const QRegularExpression nonSpace(QStringLiteral("^") + EcmaRegex::nonSpace + QStringLiteral("\\z"));
    ASSERT_TRUE(space.isValid()) << EcmaRegex::space.toStdString();
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (QChar::isSurrogate(c))
            continue;  // not a character on its own
        const QString text = QChar(char16_t(c));
        ASSERT_EQ(space.match(text).hasMatch(), isEcmaWhitespace(char16_t(c))) << "U+" << std::hex << unsigned(c);
        ASSERT_NE(nonSpace.match(text).hasMatch(), isEcmaWhitespace(char16_t(c))) << "U+" << std::hex << unsigned(c);
    }
}

TEST(WhiteSpaceDefinition, OctetTextLeavesTheOctetsAlone)
{
    // In octet text 0x80-0xFF are undecoded bytes: 0xA0 is no space there.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const auto unit = char16_t(c);
        const bool expected = isEcmaWhitespace(unit) && !(unit >= 0x80 && unit <= 0xFF);
        ASSERT_EQ(OctetText::isSpace(unit), expected) << "U+" << std::hex << unsigned(c);
    }
    EXPECT_EQ(OctetText::simplified(u"\u00A0 a \t b\u2003"), QStringLiteral("\u00A0 a b"));
}

TEST(WhiteSpaceDefinition, SkippingStopsAtTheFirstOtherCharacter)
{
    const struct {
        const char16_t *text;
        qsizetype from;
        qsizetype expected;
    } cases[] = {
        {u"", 0, 0},        {u"abc", 0, 0},          {u" \t\u00A0\u3000x", 0, 4},
        {u"a  b", 1, 3},    {u"\u0085x", 0, 0},      {u"   ", 1, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(skipEcmaWhitespace(QStringView(c.text), c.from), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST(AsciiText, CaselessPrefixComparesAsciiLettersOnly)
{
    const struct {
        const char16_t *text;
        qsizetype at;
        const char *word;
        bool expected;
    } cases[] = {
        {u"body[1]", 0, "BODY[", true},
        {u"  BoDy.PeEk[", 2, "BODY.PEEK[", true},
        {u"BODY", 0, "BODY[", false},              // too short
        {u"xBODY[", 0, "BODY[", false},
        {u"BODY.PEE\u212A[", 0, "BODY.PEEK[", false},  // KELVIN SIGN is no "k"
        {u"\u017Fubject", 0, "subject", false},    // LONG S is no "s"
        {u"From", -1, "From", false},
        {u"ok", 0, "OK", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AsciiText::startsWithIgnoringCase(QStringView(c.text), c.at, QLatin1StringView(c.word)), c.expected)
            << c.word << " at " << c.at;
}
