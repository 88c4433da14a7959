// Collapsing whitespace against a plain pattern-based reference: every run of
// ECMAScript whitespace becomes one space (or disappears before closing
// punctuation), then the ends are trimmed, U+0085 included.

#include "text/ecma_whitespace.h"
#include "text/ecma_regex.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

QString referenceCollapse(QString text, bool dropBeforePunctuation)
{
    static const QRegularExpression beforePunctuation(EcmaRegex::space + QStringLiteral("+(?=[,.;:!?])"));
    static const QRegularExpression run(EcmaRegex::space + QStringLiteral("+"));
    if (dropBeforePunctuation)
        text.replace(beforePunctuation, QString());
    // Trimming also takes U+0085 NEXT LINE, which is not ECMAScript whitespace.
    static const QRegularExpression ends(QStringLiteral("^[\\x{85}%1]+|[\\x{85}%1]+\\z").arg(EcmaRegex::whitespaceChars));
    text.replace(run, QStringLiteral(" "));
    return text.replace(ends, QString());
}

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

void expectSameAsReference(const QString &text)
{
    EXPECT_EQ(collapseEcmaWhitespace(text), referenceCollapse(text, false)) << show(text);
    EXPECT_EQ(collapseWhitespaceBeforePunctuation(text), referenceCollapse(text, true)) << show(text);
}

} // namespace

TEST(WhitespaceCollapse, TrickyInputsMatchTheReference)
{
    const QString nel(QChar(0x85)), nbsp(QChar(0xA0)), lineSeparator(QChar(0x2028)),
        ideographic(QChar(0x3000)), bom(QChar(0xFEFF));
    QStringList cases = {
        QString(), QStringLiteral(" "), QStringLiteral("a"), QStringLiteral(","), nel, nbsp, bom,
        QStringLiteral(" \t\n\r\f\v"), nel + nbsp + nel, QStringLiteral("a b"), QStringLiteral("a  b"),
        QStringLiteral("a\tb"), QStringLiteral("  a  "), nel + QStringLiteral("a") + nel,
        nel + QStringLiteral(" a ") + nel, QStringLiteral("a") + nel + QStringLiteral("b"),
        QStringLiteral("a ") + nel + QStringLiteral(" b"), QStringLiteral("a ") + nel,
        QStringLiteral("a") + nbsp + QStringLiteral("b"), QStringLiteral("a") + lineSeparator + QStringLiteral("b"),
        QStringLiteral("a") + ideographic + ideographic + QStringLiteral("b"), bom + QStringLiteral("a") + bom,
        QStringLiteral("a \n ") + nbsp + QStringLiteral("b"), QStringLiteral(" ,a"), QStringLiteral("a ,"),
        QStringLiteral("a ,") + nel, nel + QStringLiteral(" ,a"), QStringLiteral("a ") + nel + QStringLiteral(" ,"),
        QStringLiteral("a\u00A0\u2028?"), QStringLiteral("a , . ; : ! ? b"), QStringLiteral("a\n\n,\n\n.b"),
        QStringLiteral("x,y"), QStringLiteral("x , y"), QStringLiteral("Olá ,  mundo !"),
        QStringLiteral("\u0085\u0085"), QStringLiteral("a\u00A0"), QStringLiteral("\u3000a"),
    };
    for (const char mark : {',', '.', ';', ':', '!', '?'}) {
        const QString punctuation(QLatin1Char{mark});
        cases << QStringLiteral("a ") + punctuation << QStringLiteral("a\t\n") + punctuation + QStringLiteral("b")
              << QStringLiteral("a") + nbsp + punctuation << punctuation + QStringLiteral(" a")
              << QStringLiteral(" ") + punctuation + QStringLiteral(" ");
    }
    for (const QString &text : std::as_const(cases))
        expectSameAsReference(text);
}

TEST(WhitespaceCollapse, SpotChecks)
{
    // The reference itself, on cases whose answer is plain to see.
    EXPECT_EQ(referenceCollapse(QStringLiteral("  Olá ,\n mundo\u00A0 ! \u0085"), false), QStringLiteral("Olá , mundo !"));
    EXPECT_EQ(referenceCollapse(QStringLiteral("  Olá ,\n mundo\u00A0 ! \u0085"), true), QStringLiteral("Olá, mundo!"));
    EXPECT_EQ(collapseWhitespaceBeforePunctuation(QStringLiteral("  Olá ,\n mundo\u00A0 ! \u0085")), QStringLiteral("Olá, mundo!"));
    EXPECT_EQ(collapseEcmaWhitespace(QStringLiteral("a\u0085b")), QStringLiteral("a\u0085b"));
}

TEST(WhitespaceCollapse, UnchangedTextIsHandedBackAsIs)
{
    const QString clean = QStringLiteral("Sem nada a mudar, de verdade.");
    EXPECT_EQ(collapseEcmaWhitespace(clean), clean);
    EXPECT_EQ(collapseWhitespaceBeforePunctuation(clean), clean);
    // Shared, not copied.
    EXPECT_EQ(collapseEcmaWhitespace(clean).constData(), clean.constData());
}

// 20,000 random texts of up to `maxSize - 1` characters from `alphabet`.
static void expectRandomTextsSameAsReference(std::initializer_list<char16_t> alphabet, int maxSize, unsigned seed)
{
    const std::vector<char16_t> characters(alphabet);
    std::mt19937 random(seed);
    for (int round = 0; round < 20000; ++round) {
        const int size = int(random() % maxSize);
        QString text(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            text[i] = QChar(characters[random() % characters.size()]);
        expectSameAsReference(text);
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(WhitespaceCollapse, RandomTextsMatchTheReference)
{
    expectRandomTextsSameAsReference({u'a', u' ', u'\n', u'\t', 0x00A0, 0x0085, 0x3000, u',', u'.', u'?'}, 14, 4242);
}

// Longer texts, mostly letters (accented ones and the edges of the ranges
// copied eight at a time included), so that the vector path carries runs.
TEST(WhitespaceCollapse, LongAccentedTextsMatchTheReference)
{
    expectRandomTextsSameAsReference({u'a', u'b', 0x00E9, 0x00E3, 0x00A1, 0x009F, 0x167F, 0x1680, 0x1681, 0x00A0, 0x0085,
                                      u' ', u' ', u'\n', u',', u'.', u'!', u'z'},
                                     64, 77);
}

// Lines of text: single line breaks, tabs and the other controls between
// letters (which collapse eight characters at a time), and next to closing
// punctuation, spaces and longer runs.
TEST(WhitespaceCollapse, LinesOfTextMatchTheReference)
{
    expectRandomTextsSameAsReference({u'a', u'b', 0x00E9, u'z', u'0', u'\n', u'\n', u'\t', u'\r', 0x000B, 0x000C, u' ',
                                      u',', u'.', u'?', 0x0085, 0x1680, 0x00A0, u':', u';', u'-', u'/', u'<', u'9'},
                                     80, 2612);
}

// The controls on both sides of the tab-to-CR range, which are not white
// space, between letters in runs long enough for the eight-at-a-time copy.
TEST(WhitespaceCollapse, ControlsNextToTheLineBreaksMatchTheReference)
{
    expectRandomTextsSameAsReference({u'a', u'b', 0x00E9, u'z', 0x0008, 0x0009, 0x000D, 0x000E, 0x001F, u'\n', u' ', u'.'},
                                     40, 3811);
}
