// The one-pass quoted-history removal the fetch parser uses, held against the
// marker-by-marker stripQuotedConversationByMarkers: the same text out for every text
// in, above all where the markers interact (a later marker inside what an
// earlier one cut, a closing word that the cut leaves out, white space other
// than the space).

#include "reply_history_reference.h"
#include "qstring_printing.h"
#include "text/ecma_whitespace.h"
#include "text/quoted_history.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

TEST(WithoutQuotedHistory, CutsWhereTheMarkersCut)
{
    const struct {
        const char *input;
        const char *expected;
    } cases[] = {
        {"Combinado.\n\nOn Tue, Mar 5, 2024 Bruno <b@x.com> wrote:\nOld", "Combinado."},
        {"Ok!  ON monday BRUNO WROTE: old", "Ok!"},
        {"Pode ser. Em ter., 5 de mar., Bruno escreveu: antigo", "Pode ser."},
        // The closing word must start a character after the lead, with a space.
        {"a On wrote: b", "a On wrote: b"},
        {"a On  wrote: b", "a On wrote: b"},
        {"a On x\twrote: b", "a On x wrote: b"},
        {"a On x wrote: b", "a"},
        // Only the first lead counts: a closing word before a later lead is enough.
        {"a On b wrote: c On d", "a"},
        {"a wrote: b On c", "a wrote: b On c"},
        // A reply header whose closing word an earlier cut removed does not cut.
        {"a Em b On c wrote: d escreveu: e", "a Em b"},
        {"a Em b escreveu: c On d wrote: e", "a"},
        // A forwarded header cut off by an earlier cut, one character short.
        {"x De: On foo wrote: bar", "x De:"},
        {"x De: y On foo wrote: bar", "x"},
        {"Segue. De: Bruno\nAssunto: x", "Segue."},
        {"fim De: ", "fim De:"},
        {"Obrigado De:x From:\ty", "Obrigado De:x"},
        // Dividers, and one whose closing hyphens an earlier cut removed.
        {"Abraço -----Mensagem original----- De: x", "Abraço"},
        {"Thanks --  Original Message  -- anything", "Thanks"},
        {"a -- Original Message -- On b wrote: c", "a"},
        {"a -- Original Message On b wrote: c --", "a -- Original Message"},
        {"a -- Original Message -x -- Original Message --", "a -- Original Message -x"},
        {"a - Original Message --", "a - Original Message --"},
        // White space other than the space before a marker; CR, whose bit
        // 0x20 makes it look like a hyphen.
        {"Ok\u00a0On x wrote: y", "Ok"},
        {"Ok\u3000De:\u2028y", "Ok"},
        {"Ok\r\r-- Original Message --", "Ok"},
        {"Ok \rOn x wrote: y", "Ok"},
        // Quotations: everything from the first white space before ">".
        {"Resposta\n> citada\nfim", "Resposta"},
        {"x>y", "x>y"},
        {"> tudo citado", ""},
        {"  \n> tudo citado", ""},
        {" >", ""},
        {"a >", "a"},
        {"a De: b >c", "a"},
        {"a >b De: c", "a"},
        // Markers at the very start stay.
        {"On Monday Bruno wrote: nothing before it", "On Monday Bruno wrote: nothing before it"},
        {"De: alguém", "De: alguém"},
        {"  muitos \t espaços\n\nem   linhas  ", "muitos espaços em linhas"},
        {"", ""},
    };
    for (const auto &c : cases) {
        const QString input = u8(c.input);
        EXPECT_EQ(withoutQuotedHistory(input), u8(c.expected)) << c.input;
        EXPECT_EQ(withoutQuotedHistory(input), stripQuotedConversationByMarkers(input)) << c.input;
    }
}

TEST(WithoutQuotedHistory, AgreesWithTheMarkerByMarkerRemovalOnGeneratedText)
{
    // Texts stitched from marker pieces, so that markers overlap, nest and
    // fall on both sides of each other's cuts; long enough that the
    // eight-character scan and its tail both see markers.
    const char *pieces[] = {" ",   "\n",  "\t",     "\u00a0", "\u2003", "\r",     "On ",     "oN ",
                            "wrote:", " WROTE:", "Em ",  "escreveu:", " escreveu:", "De:", "dE:",    "From:",
                            "-",   "--",  "---",    "Mensagem original", "original message", ">",  "x",
                            "é",   "w",   "d",      "ab",     "\u0085", "\u2028"};
    std::mt19937 random(20260101);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 40);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int count = length(random);
        for (int i = 0; i < count; ++i)
            text += u8(pieces[piece(random)]);
        const QString expected = stripQuotedConversationByMarkers(text);
        ASSERT_EQ(withoutQuotedHistory(text), expected) << text.toStdString();
    }
}

TEST(WithoutQuotedHistory, TextOfSingleSpacesCutsAsAnyText)
{
    // The same pieces, with every white-space run made one space (as the
    // visible text of a message comes): the scan that looks only for spaces
    // cuts where the general one does.
    const char *pieces[] = {" ",   "\n",  "\t",     "\u00a0", "\u2003", "On ",     "oN ",  "wrote:",
                            " WROTE:", "Em ",  "escreveu:", " escreveu:", "De:", "dE:",    "From:", "-",
                            "--",  "---",  "Mensagem original", "original message", ">",  "x", "é",
                            "w",   "d",    "ab"};
    std::mt19937 random(20261216);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 60);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int count = length(random);
        for (int i = 0; i < count; ++i)
            text += u8(pieces[piece(random)]);
        text = collapseEcmaWhitespace(text);
        ASSERT_EQ(withoutQuotedHistory(text, WhiteSpaceForm::SingleSpaces), withoutQuotedHistory(text))
            << text.toStdString();
    }
}

TEST(WithoutQuotedHistory, KeepsTheTextItselfWhenNothingChanges)
{
    // The common case of a short answer: no copy.
    const QString text = u8("Tudo certo, obrigado pela ajuda de ontem.");
    EXPECT_TRUE(withoutQuotedHistory(text).isSharedWith(text));
}

} // namespace
