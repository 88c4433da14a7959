// Quoted-history stripping and the undecoded-base64 test, including inputs
// built to make a backtracking matcher take quadratic or worse time.

#include "imap/fetch_parsing.h"
#include "mime/body_text_checks.h"
#include "text/base64_run.h"
#include "text/quoted_history.h"
#include "qstring_printing.h"

#include <gtest/gtest.h>

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

TEST(StripQuotedConversation, RemovesHistoryFromItsMarker)
{
    // Text without a marker is changed too: it comes back trimmed, with each run of blanks and
    // line breaks as one space, so "x On  wrote: y" loses its second space. The citation sign
    // obeys the white space rule as well: "a >b c > d" is cut at the first sign, while "x>y" stays
    // whole.
    const struct {
        const char *input;
        const char *expected;
    } cases[] = {
        {"Combinado, até amanhã.\n\nOn Tue, Mar 5, 2024 at 9:00 AM Bruno <b@x.com> wrote:\nOld text", "Combinado, até amanhã."},
        {"Ok!  ON monday BRUNO WROTE: old", "Ok!"},
        {"Pode ser. Em ter., 5 de mar. de 2024 às 09:00, Bruno escreveu: antigo", "Pode ser."},
        {"Segue. De: Bruno\nEnviado: terça\nAssunto: x", "Segue."},
        {"See below. From: Bruno Sent: Tuesday", "See below."},
        {"Abraço -----Mensagem original----- De: x", "Abraço"},
        {"Thanks --  Original Message  -- anything", "Thanks"},
        {"Resposta curta\n> linha citada\n> outra\nfim", "Resposta curta"},
        {"a >b c > d", "a"},
        {"x>y", "x>y"},
        // Markers need whitespace before them, and the rest of their shape.
        {"On Monday Bruno wrote: nothing before it", "On Monday Bruno wrote: nothing before it"},
        {"De: alguém no início", "De: alguém no início"},
        {"It happened on Monday.", "It happened on Monday."},
        {"x On  wrote: y", "x On wrote: y"},
        {"Obrigado De:x e From:y", "Obrigado De:x e From:y"},
        {"fim De: ", "fim De:"},
        {"a -- Mensagem original e nada mais", "a -- Mensagem original e nada mais"},
        {"a - Original Message --", "a - Original Message --"},
        {"  muitos \t espaços\n\nem   linhas  ", "muitos espaços em linhas"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withoutQuotedHistory(u8(c.input)), u8(c.expected)) << c.input;
}

TEST(StripQuotedConversation, AppliesTheMarkersInTurn)
{
    // The first marker that finds its closing word cuts everything after it,
    // even an earlier marker of another kind.
    EXPECT_EQ(withoutQuotedHistory(u8("Oi De: fulano ... On Monday X wrote: y")), u8("Oi"));
    // The "on" here has no "wrote:" after it, so it cuts nothing; the "Em ... escreveu:" pair
    // does, and the earlier word stays in the answer.
    EXPECT_EQ(withoutQuotedHistory(u8("Oi on time. Em 5 de março Ana escreveu: y")), u8("Oi on time."));
    // An English marker word inside the answer cuts there when a reply header follows.
    EXPECT_EQ(withoutQuotedHistory(u8("Ok, I am on it. On Monday X wrote: y")), u8("Ok, I am"));
}

TEST(LooksLikeEncodedBlob, FindsLongBase64Runs)
{
    const QString run119 = QString(119, u'A');
    // The pieces add up to 76 + 40 + 8 = 124 characters. No single line reaches 120, so the run is
    // found only if line breaks and indentation are skipped without ending it.
    const QString wrapped = QString(76, u'Q') + u8("\r\n") + QString(40, u'w') + u8("\n  ") + QString(8, u'=');
    const struct {
        const char *name;
        QString text;
        bool blob;
    } cases[] = {
        {"119 characters", run119, false},
        {"120 characters", run119 + u8("/"), true},
        {"a base64 body wrapped over lines", wrapped, true},
        {"a run inside prose", u8("Veja: ") + QString(130, u'z') + u8(" fim."), true},
        {"prose", u8("Olá, tudo bem? Segue o relatório de março, com os números da semana; qualquer dúvida, me avise. "
                     "Abraços, Ana."),
         false},
        {"long text cut by punctuation", (QString(100, u'a') + u8(". ")).repeated(5), false},
        {"empty", QString(), false},
    };
    // In the punctuation case five stretches of 100 letters make 500 in all, yet each ". " starts
    // the count again, so none reaches 120.
    for (const auto &c : cases)
        EXPECT_EQ(holdsBase64Run(c.text, 120), c.blob) << c.name;
}

TEST(AdversarialText, NearMissMarkersAreHandledInOnePass)
{
    // 32,000 characters of markers that never complete: a backtracking matcher
    // scans to the end of the text from each of them.
    const struct {
        const char *unit;
    } cases[] = {{" On x"}, {" Em x"}, {" De:"}, {" -- Original Message -"}, {" \t"}, {" >"}, {"wrote: On "}};
    for (const auto &c : cases) {
        const QString unit = u8(c.unit);
        // The division keeps the total near 32,000 whatever the unit's length: " On x" has 5
        // characters and is repeated 6400 times. The leading word gives every result a known
        // start.
        const QString text = u8("inicio") + unit.repeated(32000 / unit.size());
        const QString result = withoutQuotedHistory(text);
        // Only the start is compared, because the units end differently: " >" is a citation and is
        // cut at its first sign, while an incomplete marker such as " On x" is ordinary text and
        // stays.
        EXPECT_TRUE(result.startsWith(u8("inicio"))) << c.unit;
    }
    // Each full stop ends a run of one letter, so 16,000 letters never add up. In the next line a
    // space does not end the run: 30 units of four characters already make 120.
    EXPECT_FALSE(holdsBase64Run(u8("a.").repeated(16000), 120));
    EXPECT_TRUE(holdsBase64Run(u8("Ab9+ ").repeated(6400), 120));
}

TEST(AdversarialText, HostileRepliesParse)
{
    const QString completionLookAlikes = u8("h1 OK\n").repeated(5000);
    // The order matters: the last check of this test takes the completion look-alikes as entry 4.
    const QString hostile[] = {
        u8("* 1 FETCH (UID 2 BODY[] {32000}\nSubject:") + u8(" \t").repeated(16000) + u8("\n)\nh1 OK"),
        u8("* 1 FETCH (UID 2 BODY[] {32000}\nFrom:") + u8("\n  ").repeated(10000) + u8("x\n)\nh1 OK"),
        u8("* 1 FETCH (UID 2 BODY[] {32000}\n") + u8("Content-Type:") + QString(32000, u' ') + u8("\n)"),
        u8("* 1 FETCH (UID ") + QString(32000, u'7') + u8("x)\nh1 OK"),
        u8("* 1 FETCH (UID 2 BODY[] {32000}\n\n") + completionLookAlikes + u8(")\nh1 OK"),
        u8("* 1 FETCH (UID 2 INTERNALDATE \"") + QString(32000, u'"') + u8(")\nh1 OK"),
        u8("* ").repeated(16000),
        u8("\n* 1 FETCH").repeated(3200),
    };
    for (const QString &reply : hostile) {
        const QList<MailMessage> messages =
            parseFetchedMessages(reply.split(u'\n'), u8("Entrada"), u8("INBOX"));
        // Even a reply of nothing but "* " must give a message. Its fields then hold placeholder
        // texts, which is why the checks below can ask for non-empty ones.
        ASSERT_FALSE(messages.isEmpty());
        for (const MailMessage &message : messages) {
            EXPECT_FALSE(message.body.isEmpty());
            EXPECT_FALSE(message.subject.isEmpty());
            EXPECT_FALSE(message.rawBody.isEmpty());
        }
    }
    // Lines that look like completion lines are text, all 5000 of them.
    const QList<MailMessage> lookAlikes = parseFetchedMessages(hostile[4].split(u'\n'), u8("Entrada"), u8("INBOX"));
    ASSERT_EQ(lookAlikes.size(), 1);
    // The comparison is with the trimmed text because cleaning drops the blank line before the
    // first look-alike and the line break after the last one.
    EXPECT_EQ(lookAlikes[0].rawBody, completionLookAlikes.trimmed());
}

} // namespace
