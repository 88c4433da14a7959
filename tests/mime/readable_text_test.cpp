/*
 * Checks how HTML and raw mail become the readable text shown to a user. Tables of named cases
 * cover the two stages, taking the text out of HTML and cleaning it of tracking links, parameters
 * and long tokens; whole messages then exercise the choice between plain and HTML parts. Where the
 * code has a fast way, its result is compared with a slower reference: the full HTML parse,
 * regular expressions, or a definition applied one character at a time. The random tests use fixed
 * seeds, so that a failure can be repeated.
 */
#include "mime/readable_text.h"
#include "mime/simple_html_text.h"
#include "qstring_printer.h"
#include "text/ecma_whitespace.h"

#include <QRegularExpression>

#include <random>

#include <gtest/gtest.h>

namespace {

// The name becomes part of the test name, so it must be unique within its table and consist of
// letters, digits and underscores.
struct TextCase {
    std::string name;
    std::string input;
    std::string expected;
};

// Prints just the name; without this the framework would fall back on its own, less readable
// output for the structure.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

// Replaces the default numeric suffix, so that a single case can be picked by name with a test
// filter.
std::string caseName(const ::testing::TestParamInfo<TextCase> &info)
{
    return info.param.name;
}

class PlainTextFromHtml : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlainTextFromHtml, GivesTheBodyTextContent)
{
    EXPECT_EQ(plainTextFromHtml(QString::fromStdString(GetParam().input)), QString::fromStdString(GetParam().expected));
}

// The result is the text content of the body, not a rendering: tags add no space, and just the
// white space in the source separates words. No-break spaces count as white space, which is why
// two of them collapse into one space. An unclosed comment or attribute value swallows everything
// up to the end of the input. Text placed directly in a table is moved in front of it, as the HTML
// parsing rules demand, and the content of a textarea is not parsed as tags.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainTextFromHtml,
    ::testing::Values(
        TextCase{"Empty", "", ""},
        TextCase{"WhitespaceOnly", " \n\t\u00A0 ", ""},
        TextCase{"HiddenElementsRemoved",
                 "<html><head><title>Titulo</title><style>p{color:red}</style></head><body>"
                 "<script>var x = 1;</script>Ol\u00E1 <noscript>ative o JS</noscript>"
                 "<svg><text>grafico</text><title>t</title></svg>mundo<template>modelo</template>"
                 "</body></html>",
                 "Ol\u00E1 mundo"},
        // A style block in the body is removed as well; so is a title there.
        TextCase{"StyleInBody", "<body><style>.a{}</style><p>Texto</p><title>x</title></body>", "Texto"},
        TextCase{"AdjacentBlocksRunTogether", "<p>Primeiro</p><p>Segundo</p>", "PrimeiroSegundo"},
        TextCase{"BlocksOnSeparateLines", "<p>Primeiro</p>\n<p>Segundo</p>", "Primeiro Segundo"},
        TextCase{"BreaksAddNothing", "linha<br>outra", "linhaoutra"},
        TextCase{"CharacterReferences", "a&nbsp;&nbsp;b &amp; c &lt;d&gt; &#233;&#x00E7; &ccedil;&atilde;o",
                 "a b & c <d> \u00E9\u00E7 \u00E7\u00E3o"},
        TextCase{"CommentsContributeNothing", "<p>um<!-- dois -->tres</p>", "umtres"},
        TextCase{"WhitespaceCollapsedAndTrimmed", "  <div>\n\n  a \t\r\n b\u2003c\u3000 </div>  ", "a b c"},
        TextCase{"MalformedMarkupRecovered", "<div><p>um<b>dois</p>tres</i><td>quatro<table>cinco",
                 "umdoistresquatrocinco"},
        TextCase{"TextBeforeHtmlIsBody", "texto solto", "texto solto"},
        TextCase{"TableTextFosterParented", "<table>antes<tr><td>celula</td></tr></table>", "antescelula"},
        TextCase{"Frameset", "<html><head><title>t</title></head><frameset><frame src=a></frameset></html>", ""},
        TextCase{"TextareaContentIsText", "<textarea><b>negrito</b></textarea>", "<b>negrito</b>"},
        TextCase{"UnclosedComment", "antes<!-- nunca fecha <p>texto", "antes"},
        TextCase{"UnclosedAttributeQuote", "antes<a href=\"x>depois", "antes"}),
    caseName);

class CleanVisibleMailText : public ::testing::TestWithParam<TextCase> {};

// The input is plain text here; nothing in this stage interprets tags.
TEST_P(CleanVisibleMailText, RemovesTrackingAndJoinsLines)
{
    EXPECT_EQ(cleanVisibleMailText(QString::fromStdString(GetParam().input)), QString::fromStdString(GetParam().expected));
}

// A link of exactly 70 characters and one of 71.
std::string repeated(const std::string &part, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}
// The address up to the slash has 20 characters and the 25 pairs add 50, which makes 70, the
// longest link that stays without a tracking word in it.
const std::string kLink70 = "https://example.com/" + repeated("p/", 25);
const std::string kLink71 = kLink70 + "b";
// 40 and 7 characters make 47, one below the length at which a token is removed; the next constant
// adds the one that is missing.
const std::string kToken47 = std::string(40, 'x') + "1234567";
const std::string kToken48 = kToken47 + "8";
// Starting and ending with a letter, so that \b holds at both ends.
const std::string kMixedToken47 = "a" + repeated("b-c_", 11) + "de";
// 1 + 44 + 3 characters make 48, where the shorter variant has 1 + 44 + 2.
const std::string kMixedToken48 = "a" + repeated("b-c_", 11) + "def";

// A link goes either for its length or for a tracking word in it, and the shorter cases keep the
// second reason apart from the first. What is removed leaves a space, and the spaces are collapsed
// afterwards, which is why "a", link, "b" becomes "a b". The bracket case keeps that space, "( )",
// because a closing bracket is not among the punctuation that pulls text towards it. A parameter
// value may contain "&" and "=", so the two joined utm parameters go in one match.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanVisibleMailText,
    ::testing::Values(
        TextCase{"Empty", "", ""},
        TextCase{"ShortLinkStays", "veja https://example.com/oferta hoje", "veja https://example.com/oferta hoje"},
        TextCase{"Link70Stays", ("a " + kLink70 + " b"), ("a " + kLink70 + " b")},
        TextCase{"Link71Removed", ("a " + kLink71 + " b"), "a b"},
        TextCase{"ClickLinkRemoved", "Oferta http://t.example.com/click?id=1 aqui", "Oferta aqui"},
        TextCase{"UtmLinkRemoved", "Leia https://ex.com/p?utm_source=news mais", "Leia mais"},
        TextCase{"OptOutLinkRemoved", "Sair: HTTPS://ex.com/OptOut/9 fim", "Sair: fim"},
        TextCase{"RelacionamentoLinkRemoved", "x https://relacionamento.banco.com.br/a y", "x y"},
        TextCase{"QsLinkRemoved", "x http://a.com/?qs=abc y", "x y"},
        TextCase{"LinkEndsAtBracket", "(https://ex.com/click)", "( )"},
        TextCase{"BareTrackingParameters",
                 "fonte utm_source=newsletter&utm_medium=email fim fbclid=AbC-1 GCLID=x.y qs=1",
                 "fonte fim"},
        TextCase{"ParameterNeedsWordStart", "xqs=1 abcutm_a=2", "xqs=1 abcutm_a=2"},
        TextCase{"Token47Stays", ("id " + kToken47 + " ok"), ("id " + kToken47 + " ok")},
        TextCase{"Token48Removed", ("id " + kToken48 + " ok"), "id ok"},
        // Hyphens and underscores count towards the 48 characters.
        TextCase{"Token47WithHyphensAndUnderscoresStays", ("id " + kMixedToken47 + " ok"), ("id " + kMixedToken47 + " ok")},
        TextCase{"Token48WithHyphensAndUnderscoresRemoved", ("id " + kMixedToken48 + ", ok"), "id, ok"},
        // Colons elsewhere in the text do not hide the link.
        TextCase{"ColonBeforeTheLink", "nota: veja https://x.com/click", "nota: veja"},
        TextCase{"ManyColonsBeforeTheLink", "a:b: c:/ d:// http://x.com/click?id=2 fim", "a:b: c:/ d:// fim"},
        TextCase{"TokenWithHyphensRemoved", "a abc-def_ghi-jkl-mno-pqr-stu-vwx-yz0-123-456-789-ABC-DEF b",
                 "a b"},
        TextCase{"SpaceBeforePunctuationRemoved", "Ol\u00E1 , tudo bem ? Sim ! fim .", "Ol\u00E1, tudo bem? Sim! fim."},
        TextCase{"LinesJoined", "Primeira linha\n\nSegunda\r\n  linha\t\u00A0fim\n", "Primeira linha Segunda linha fim"},
        // Removing a link before punctuation leaves no gap before it.
        TextCase{"RemovedLinkBeforeComma", "Clique https://x.com/click , depois", "Clique, depois"},
        // U+0085 is no whitespace inside the text, but trimming removes it.
        TextCase{"NextLineIsNotWhitespace", "a\u0085 b", "a\u0085 b"},
        TextCase{"NextLineTrimmed", "\u0085 a ,\u0085", "a,"},
        TextCase{"UnicodeLookAlikeIsNoLink", "httpſ://x.com/click y", "httpſ://x.com/click y"}),
    caseName);

// Minimal raw messages (octet text) for the choice between plain and HTML.
QString rawMessage(const char *text)
{
    // Every octet becomes one character, so a two-octet UTF-8 letter stays as two characters until
    // the charset of its part is applied.
    return QString::fromLatin1(text);
}

// The HTML part comes first, so position cannot explain the choice of the plain part. The chosen
// text is cleaned as well: the space before the comma, the line break and the click link are gone
// from the result.
TEST(VisibleMailTextFromMime, PrefersNonBlankPlainTextWherever)
{
    const QString alternative = rawMessage(
        "Content-Type: multipart/alternative; boundary=\"b\"\n\n"
        "--b\nContent-Type: text/html; charset=utf-8\n\n<p>Vers\xC3\xA3o HTML</p>\n"
        "--b\nContent-Type: text/plain; charset=utf-8\n\nVers\xC3\xA3o texto ,\nsegunda linha "
        "https://ex.com/click?x=1\n--b--\n");
    EXPECT_EQ(visibleMailTextFromMime(alternative), QString::fromUtf8("Vers\u00E3o texto, segunda linha"));
}

TEST(VisibleMailTextFromMime, UsesHtmlWhenPlainIsBlank)
{
    // The plain part is present but holds nothing except white space, and so it must not win over
    // the HTML. The space between the link and the full stop is removed by the cleaning that
    // follows the extraction.
    const QString alternative = rawMessage(
        "Content-Type: multipart/alternative; boundary=\"b\"\n\n"
        "--b\nContent-Type: text/plain; charset=utf-8\n\n   \n\n"
        "--b\nContent-Type: text/html; charset=utf-8\n\n<html><head><style>p{}</style></head>"
        "<body><p>Promo\xC3\xA7\xC3\xA3o</p>\n<p>de hoje <a href=\"x\">aqui</a> .</p></body></html>\n--b--\n");
    EXPECT_EQ(visibleMailTextFromMime(alternative), QString::fromUtf8("Promo\u00E7\u00E3o de hoje aqui."));
}

// An image part offers no text, and its encoded data must not leak into the result. A null message
// is accepted and gives the same empty text.
TEST(VisibleMailTextFromMime, NeitherPartGivesEmptyText)
{
    EXPECT_EQ(visibleMailTextFromMime(rawMessage("Content-Type: image/png\n\niVBORw0KGgo=\n")), QString());
    EXPECT_EQ(visibleMailTextFromMime(QString()), QString());
}

// Documents read in one pass must give what the full parse gives; the
// others must be recognised and left to it (where the one-pass reading would
// go wrong, as the expected texts show).
TEST(SimpleHtmlText, AgreesWithTheFullParseAndKnowsWhereItCannot)
{
    // The flag says whether the one-pass reader may answer; false means that it must decline, not
    // that the text is empty. A line break directly after <pre> is dropped, but one after a
    // comment in it counts, hence "ab" and "a b". The reader has to decline wherever the
    // standard's repairs change the outcome, as when 128 is read as the euro sign. The literal
    // with \x01 is split in two because a following "b" would be taken as another hex digit.
    const struct {
        const char *html;
        bool readInOnePass;
        const char *expected;
    } cases[] = {
        {"<p>Ol&aacute; &amp; bem-vindo&nbsp;!</p>", true, "Olá & bem-vindo !"},
        {"<html><head><title>T</title><style>p{}</style><meta charset=utf-8></head><body><p>a</p></body></html>",
         true, "a"},
        {"<head><meta x>texto antes do corpo<body>depois", true, "texto antes do corpodepois"},
        {"<body>um</body> dois</html> tr\xc3\xaas", true, "um dois três"},
        {"<table><tr><td>a</td> <td>b</td></tr>\n</table>c", true, "a b c"},
        {"<table><tr><td>x<table><tr><td>y</td></tr></table>z</td></tr></table>", true, "xyz"},
        {"a<pre>\nb</pre>", true, "ab"},
        {"a<pre>\r\nb</pre>", true, "ab"},
        {"a<pre><!-- c -->\nb</pre>", true, "a b"},
        {"&#233;&#x20AC;&#X41; a & b &5 &;", true, "é€A a & b &5 &;"},
        {"<a href=\"x>y\">link</a><img alt='>'>fim", true, "linkfim"},
        {"<!-- <p>escondido</p> -->visto<!---->", true, "visto"},
        {"<script>if (a < b) x = '</p>';</script>texto", true, "texto"},
        // Left to the full parse:
        {"<table><tr><td>a</td></tr>solto</table>", false, "soltoa"},  // moved before the table
        {"<script><!--<script></script>x--></script>y", false, "y"},
        {"<svg><p>fora</p></svg>", false, "fora"},
        {"<textarea>\ntexto</textarea>", false, "texto"},
        {"&copy2026 &notin;", false, "©2026 ∉"},
        {"&#128;&#0;", false, "€\ufffd"},
        {"a\x01" "b", false, "a\ufffdb"},
        {"<noscript>n</noscript>m", false, "nm"},  // text in a head noscript opens the body
        {"<![CDATA[x]]>y", false, "y"},
        {"a</", false, "a</"},
    };
    for (const auto &c : cases) {
        const QString html = QString::fromUtf8(c.html);
        SCOPED_TRACE(c.html);
        // Checked separately because a reader that wrongly declines would still give the correct
        // text through the full parse, and one that wrongly answers might agree by chance.
        EXPECT_EQ(textOfSimpleHtml(html).has_value(), c.readInOnePass);
        EXPECT_EQ(plainTextFromHtml(html), QString::fromUtf8(c.expected));
        // Guards against a wrong expectation in the table: both ways must agree with each other as
        // well as with the literal.
        EXPECT_EQ(plainTextFromHtml(html), plainTextFromHtmlByFullParse(html));
    }
}

} // namespace

// Tokens of every length around 48 at every offset: the cleaned text is what
// the token pattern and the white-space collapsing make of it.
TEST(CleanVisibleMailText, LongTokensGoWhereverTheyStart)
{
    // Word boundaries make the edges matter. A hyphen is a token character but not a word
    // character, so a run of 48 that begins with a hyphen after a space has just 47 characters to
    // match and stays.
    static const QRegularExpression token(QStringLiteral("\\b[A-Za-z0-9_-]{48,}\\b"));
    const QString tokenCharacters = QStringLiteral("ab9_-Z");
    // The fixed seed repeats the generator's numbers, but the distributions may map them
    // differently from one standard library to another.
    std::mt19937 random(23);
    for (int round = 0; round < 2000; ++round) {
        // A plain letter at each end keeps the trimming of the text out of this comparison. There
        // is no "=" or "://" either, so the token rule is the one removal at work.
        QString text = QStringLiteral("x");
        // Cycles through one to seven words, which shifts the later tokens to many different
        // offsets.
        const int words = 1 + round % 7;
        for (int w = 0; w < words; ++w) {
            text += u' ';
            // Lengths from 1 to 60 give both tokens that stay and tokens that go.
            const int length = std::uniform_int_distribution<int>(1, 60)(random);
            for (int i = 0; i < length; ++i)
                text += tokenCharacters[std::uniform_int_distribution<int>(0, tokenCharacters.size() - 1)(random)];
        }
        text += QStringLiteral(" y");
        // replace changes the string it is called on, so it works on a copy and the original
        // remains for the call under test.
        const QString expected = collapseWhitespaceBeforePunctuation(QString(text).replace(token, QStringLiteral(" ")));
        ASSERT_EQ(cleanVisibleMailText(text), expected) << text.toStdString();
    }
}

namespace {

// The definition, one character at a time: no "=", no "://", no run of 48
// token characters, no white space but single spaces before something other
// than closing punctuation, and no white space at either end.
bool plainlyCleanByDefinition(const QString &text)
{
    // The empty test has to come first, since an empty string has no front or back.
    if (text.isEmpty() || isTrimmedWhitespace(text.front().unicode()) || isTrimmedWhitespace(text.back().unicode()))
        return false;
    if (text.contains(u'=') || text.contains(QStringLiteral("://")))
        return false;
    // Stricter than the removal pattern, as it ignores word boundaries: a hyphen followed by 47
    // letters is not plainly clean, although cleaning would keep it.
    static const QRegularExpression longToken(QStringLiteral("[A-Za-z0-9_-]{48}"));
    if (longToken.match(text).hasMatch())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u' ') {
            // Reading the next character stays within the text, because a space in the last
            // position was already rejected above.
            if (isEcmaWhitespace(text[i + 1].unicode()) || isClosingPunctuation(text[i + 1].unicode()))
                return false;
        } else if (isEcmaWhitespace(c)) {
            // A line break, tab or no-break space would be turned into an ordinary space, so even
            // a single one makes the text unclean.
            return false;
        }
    }
    return true;
}

} // namespace

TEST(IsPlainlyCleanMailText, AgreesWithTheDefinition)
{
    // Accented letters and dashes are common in mail text too; the rare ones
    // include white space from every range outside ASCII and its neighbours.
    const QString common = QStringLiteral("abcdefghijXYZ0189_-aaaaaaaaaaaaaaaaaaaaaaaaa\u00e3\u00e7\u2013");
    // The neighbours, such as U+167F and U+1681 around U+1680, catch range comparisons that are
    // off by one.
    const QString rare = QStringLiteral(" ,.;:!?=/\n\t\u00a0\u00e9\u2028\u0085(\u007f\u0080\u009f\u00a1\u1680"
                                        "\u167f\u1681\u2000\u200a\u200b\u1fff\u2029\u202f\u205f\u3000\ufeff"
                                        "\uffff\u0001");
    std::mt19937 random(31);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int size = int(random() % 120);
        // From 2 to 31. Small values mix many special characters in, and large ones leave runs
        // long enough to reach the 48-character limit.
        const int rareShare = 2 + round % 30;  // one in this many characters is a rare one
        for (int i = 0; i < size; ++i)
            text += random() % rareShare ? common[random() % common.size()] : rare[random() % rare.size()];
        // Both answers have to be equal, so a text wrongly called clean and one wrongly called
        // unclean are both failures.
        ASSERT_EQ(isPlainlyCleanMailText(text), plainlyCleanByDefinition(text)) << text.toStdString();
    }
}

TEST(IsPlainlyCleanMailText, AgreesWithTheDefinitionOnLatin1Octets)
{
    // Stored bodies are judged as octets, sixteen at a time: texts long
    // enough for several such blocks, with token runs across their edges.
    const QString common = QStringLiteral("abcdefghijXYZ0189_-aaaaaaaaaaaaaaaaaaaaaaaaa\u00e3\u00e7\u00ea");
    // Also holds the ASCII neighbours of the token ranges: "/" before "0", "@" before "A", "["
    // after "Z", "`" before "a" and "{" after "z".
    const QString rare = QStringLiteral(" ,.;:!?=/\n\t\r\u000b\u000c\u00a0\u00e9\u0085(\u007f\u0080\u009f\u00a1\u00ff"
                                        "\u0001\u0020\u0021\u002f\u0040\u005b\u0060\u007b");
    std::mt19937 random(37);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Up to 199 characters, which is twelve blocks of sixteen and a remainder, so the handling
        // of the tail is exercised too.
        const int size = int(random() % 200);
        const int rareShare = 2 + round % 60;
        for (int i = 0; i < size; ++i)
            text += random() % rareShare ? common[random() % common.size()] : rare[random() % rare.size()];
        // Both strings use characters up to U+00FF alone, so the conversion loses nothing and the
        // two sides judge the same text.
        ASSERT_EQ(isPlainlyCleanLatin1MailText(text.toLatin1()), plainlyCleanByDefinition(text)) << text.toStdString();
    }
}

// Parameter names in every case, near misses and neighbours of every kind:
// the cleaned text is what the parameter and token patterns and the
// white-space collapsing make of it.
TEST(CleanVisibleMailText, TrackingParametersGoAsThePatternFindsThem)
{
    // Upper and lower case are spelled out because a case-insensitive match would follow Unicode
    // rules and also accept U+017F for "s". At least one value character is required, so "qs="
    // before a space is no match.
    static const QRegularExpression parameter(QStringLiteral(
        "\\b(?:[qQ][sS]|[uU][tT][mM]_[a-zA-Z0-9_]+|[fF][bB][cC][lL][iI][dD]|[gG][cC][lL][iI][dD])"
        "=[A-Za-z0-9._~%+\\-=&]+"));
    static const QRegularExpression longToken(QStringLiteral("\\b[A-Za-z0-9_-]{48,}\\b"));
    const QStringList pieces = {
        QStringLiteral("qs"), QStringLiteral("QS"), QStringLiteral("qS"), QStringLiteral("utm_"),
        QStringLiteral("UTM_"), QStringLiteral("utm_source"), QStringLiteral("uTm_x"), QStringLiteral("utm"),
        QStringLiteral("fbclid"), QStringLiteral("FbClId"), QStringLiteral("gclid"), QStringLiteral("gclidx"),
        QStringLiteral("xqs"), QStringLiteral("q\u017f"), QStringLiteral("ut\u212a"), QStringLiteral("="),
        QStringLiteral("=="), QStringLiteral("&"), QStringLiteral("a1"), QStringLiteral("_"), QStringLiteral("."),
        QStringLiteral("%2F"), QStringLiteral("~+-"), QStringLiteral(" "), QStringLiteral("?"), QStringLiteral("/"),
        QStringLiteral("\u00e9"), QStringLiteral("\u00aa"), QStringLiteral("\n"), QStringLiteral(",")};
    std::mt19937 random(41);
    for (int round = 0; round < 20000; ++round) {
        // The fixed ends again keep trimming out of the comparison, and the space lets a name in
        // first place start at a word boundary.
        QString text = QStringLiteral("x ");
        const int count = 1 + int(random() % 12);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        text += QStringLiteral(" y");
        // Parameters must go before tokens. If the value of "qs=" is 48 letters long, removing the
        // token first would leave a bare "qs=", which the parameter pattern no longer matches.
        const QString expected = collapseWhitespaceBeforePunctuation(
            QString(text).replace(parameter, QStringLiteral(" ")).replace(longToken, QStringLiteral(" ")));
        ASSERT_EQ(cleanVisibleMailText(text), expected) << text.toStdString();
    }
}
