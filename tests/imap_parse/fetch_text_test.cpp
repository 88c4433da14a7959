// The text helpers of the fetch parser: protocol framing removal, header and
// FETCH item lookups, fallback bodies, attachment names and the completeness
// test for partially fetched messages.

#include "imap/fetch_parsing.h"
#include "mime/body_text_checks.h"
#include "qstring_printing.h"

#include <gtest/gtest.h>

namespace {

using namespace FetchParsing;

// Feeds hand-written server replies and mail sources to the parsing helpers and compares the text,
// values or verdicts they return. Most tests are tables of named rows run through one loop, so a
// new case is usually one more row. Nothing connects to a server or is shared between tests, so
// their order does not matter. Literals pass through a UTF-8 conversion, which the accented
// notices depend on.
QString u8(const char *text) { return QString::fromUtf8(text); }

TEST(CleanFetchedMessage, RemovesOnlyTheFraming)
{
    // The announced sizes do not match the text: {9} stands before the 17 characters of "Subject:
    // a", an empty line and "corpo", yet all 17 must survive. Cleaning therefore has to find the
    // framing by its lines and not by the count. Expected texts use LF even where the input has
    // CRLF.
    const struct {
        const char *name;
        const char *input;
        const char *expected;
    } cases[] = {
        {"page block", "* 3 FETCH (UID 9 BODY[]<0> {30}\r\nSubject: a\r\n\r\ncorpo\r\n)\r\nh1 OK Fetch completed.",
         "Subject: a\n\ncorpo"},
        {"body item on its own continuation line",
         "* 3 FETCH (UID 9 INTERNALDATE \"x\"\n BODY.PEEK[] {30}\nSubject: a\n\ncorpo\n)", "Subject: a\n\ncorpo"},
        {"closing line with trailing blanks, blank lines after the completion",
         "* 1 FETCH (BODY[] {9}\nSubject: a\n\ncorpo\n)  \t\nh7 NO\n\n \n", "Subject: a\n\ncorpo"},
        {"a parenthesis inside the text stays", "* 1 FETCH (BODY[] {9}\nSubject: a\n\n(\n)\nfim\n)\nh1 OK",
         "Subject: a\n\n(\n)\nfim"},
        {"a look-alike line before the end stays", "* 1 FETCH (BODY[] {9}\nSubject: a\n\nA1 no estoque\nfim\n)\nh1 OK",
         "Subject: a\n\nA1 no estoque\nfim"},
        {"cut literal: the parenthesis sticks to the last line", "* 1 FETCH (BODY[]<0> {9}\nSubject: a\n\ncort)\nh1 OK",
         "Subject: a\n\ncort)"},
        {"flags only", "* 5 FETCH (FLAGS (\\Seen))\nh1 OK Fetch completed.", ""},
        {"a stray untagged line and the completion line", "* 4 EXISTS\nh1 OK", ""},
        {"a stray untagged line before a literal", "* 4 RECENT\nSubject: a\n\ncorpo", "Subject: a\n\ncorpo"},
        {"stored source with left-over framing", "Subject: a\n\ncorpo\n)\nh1 OK Fetch completed.", "Subject: a\n\ncorpo"},
        // A cleaned source is cleaned again when it is read back from the
        // store: its own last line must survive that.
        {"stored source ending in a look-alike line", "Subject: a\n\nPedido:\nA1 no estoque", "Subject: a\n\nPedido:\nA1 no estoque"},
        {"stored source ending in h2 OK", "Subject: a\n\nh2 OK", "Subject: a\n\nh2 OK"},
        {"empty", "", ""},
        {"blank", " \n\t\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString cleaned = cleanImapFetchedMessage(u8(c.input));
        EXPECT_EQ(cleaned, u8(c.expected));
        // Cleaning must be stable: a second pass over its own output may remove nothing more, or a
        // stored mail would lose lines each time it is read.
        EXPECT_EQ(cleanImapFetchedMessage(cleaned), cleaned) << "cleaning twice changes the text";
    }
}

TEST(CleanFetchedMessage, RawBodyFallback)
{
    // When nothing is left after the framing is removed, a notice takes the place of the empty
    // text.
    EXPECT_EQ(cleanRawBody(u8("* 5 FETCH (FLAGS (\\Seen))\nh1 OK")), u8("Sem conteúdo bruto disponível."));
    EXPECT_EQ(cleanRawBody(u8("* 5 FETCH (BODY[] {3}\nabc\n)\nh1 OK")), u8("abc"));
}

TEST(FetchItems, HeaderUidAndInternalDateLookups)
{
    // One block gathers the awkward forms: names in lower case, a value folded over three lines, a
    // value that begins on the line after its name, a value of blanks only, and a Subject line in
    // the body that must not be mistaken for the header.
    const QString block = u8("* 1 FETCH (UID 4021 INTERNALDATE \" 5-Mar-2024 10:00:00 -0300\" BODY[] {99}\n"
                             "received: from mx\n"
                             "subject: Primeira linha\n"
                             "   segunda   linha\n"
                             "\tterceira\n"
                             "To: a@b.c\n"
                             "Date:\n"
                             " Tue, 05 Mar 2024 12:00:00 +0000\n"
                             "X-Empty:   \n"
                             "X-Next: valor\n"
                             "\n"
                             "Subject: no corpo\n)\nh1 OK");
    // Folded lines are joined and each run of blanks or tabs shrinks to one space.
    EXPECT_EQ(headerValue(block, u8("Subject")), u8("Primeira linha segunda linha terceira"));
    EXPECT_EQ(headerValue(block, u8("Date")), u8("Tue, 05 Mar 2024 12:00:00 +0000"));
    // The next line is not indented, so it is a header of its own and must not be taken as the
    // value of X-Empty.
    EXPECT_EQ(headerValue(block, u8("X-Empty")), QString());
    EXPECT_EQ(headerValue(block, u8("From")), QString());
    EXPECT_EQ(headerValue(block, u8("x-next")), u8("valor"));
    EXPECT_EQ(uidValue(block), 4021);
    // The quoted date starts with a space that pads the one-digit day; the lookup drops it.
    EXPECT_EQ(internalDateValue(block), u8("5-Mar-2024 10:00:00 -0300"));

    // Zero means that no usable UID was found. The name must stand alone (XUID does not count),
    // the number must end cleanly (7x does not count), and a value too large for qint64 gives 0
    // instead of wrapping. The last row is the largest qint64 and is still accepted.
    const struct {
        const char *block;
        qint64 uid;
    } uids[] = {
        {"* 1 FETCH (uid 7 BODY[] {1}", 7},
        {"* 1 FETCH (FLAGS (\\Seen))", 0},
        {"* 1 FETCH (XUID 7)", 0},
        {"* 1 FETCH (UID 7x)", 0},
        {"* 1 FETCH (UID 99999999999999999999999)", 0},
        {"* 1 FETCH (UID 9223372036854775807)", 9223372036854775807LL},
    };
    for (const auto &c : uids)
        EXPECT_EQ(uidValue(u8(c.block)), c.uid) << c.block;
    EXPECT_EQ(internalDateValue(u8("* 1 FETCH (INTERNALDATE \"\")")), QString());
}

TEST(FetchItems, SenderAddress)
{
    // The first bracketed address wins, with blanks inside the brackets removed. Without brackets,
    // outer blanks and quotes are stripped. An opening bracket that is never closed is not treated
    // as an address, so the text comes back whole.
    const struct {
        const char *from;
        const char *address;
    } cases[] = {
        {"\"Maria Silva\" <maria@example.com>", "maria@example.com"},
        {"maria@example.com", "maria@example.com"},
        {" \"maria@example.com\" ", "maria@example.com"},
        {"Maria < maria@example.com > <outra@example.com>", "maria@example.com"},
        {"Maria <maria@example.com", "Maria <maria@example.com"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(senderEmail(u8(c.from)), u8(c.address)) << c.from;
}

// Undecoded base64 whose "/" every 31 characters keeps the text cleanup from
// taking its pieces for long opaque tokens.
QString base64Run(qsizetype length)
{
    QString run;
    const QString alphabet = u8("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    // The slash falls at index 30, 61, 92 and so on. Elsewhere, steps of 7 through the 62
    // characters give A, H, O and onwards; 7 and 62 share no factor, so the walk visits every
    // character before it repeats and the run does not look monotonous.
    for (qsizetype i = 0; i < length; ++i)
        run.append(i % 31 == 30 ? QChar(u'/') : alphabet[(i * 7) % alphabet.size()]);
    return run;
}

TEST(FallbackBodies, UndecodableOrMissingTextGetsANotice)
{
    // 200 characters in a row are well above the 120 at which looksLikeEncodedBlobByRuns answers
    // true.
    const QString blob = base64Run(200);
    // Each row checks the notice and the attachment names together, because both depend on what
    // the message is found to contain. Parts without a file name get a made-up one: "imagem.png"
    // for the image part, "arquivo anexado" for the stray disposition line.
    const struct {
        const char *name;
        QString message;
        const char *body;
        QStringList attachmentNames;
    } cases[] = {
        {"text that is an undecoded base64 run",
         u8("Subject: x\nContent-Type: text/plain\n\n") + blob, "Mensagem recebida.", {}},
        {"only an inline image",
         u8("Content-Type: multipart/related; boundary=b\n\n--b\nContent-Type: image/png\n"
            "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n--b--"),
         "Esta mensagem contém imagem. Abra em Bruta para inspecionar o conteúdo original.", {u8("imagem.png")}},
        {"only an attachment",
         u8("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: application/pdf\n"
            "Content-Disposition: attachment; filename=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\nJVBERg==\n--b--"),
         "Esta mensagem contém anexo. Abra em Bruta para inspecionar o conteúdo original.", {u8("a.pdf")}},
        {"nothing at all", u8("MIME-Version: 1.0\nContent-Type: text/plain\n\n   "), "Mensagem recebida.", {}},
        {"only quoted history", u8("Subject: x\n\n> antes\n> mais"), "Mensagem recebida.", {}},
        // Disposition and image lines that no MIME walk reaches still count.
        {"attachment named only in a stray indented line",
         u8("Subject: x\n\n ") + u8(" Content-Disposition: attachment\n") + blob,
         "Esta mensagem contém anexo. Abra em Bruta para inspecionar o conteúdo original.",
         {u8("arquivo anexado")}},
        {"image named only inside a line", u8("Subject: x\n\nveja Content-Type: image/png aqui\n") + blob,
         "Esta mensagem contém imagem. Abra em Bruta para inspecionar o conteúdo original.", {u8("imagem.img")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The two helpers take different input: cleanBody gets the reply with its framing, while
        // fetchedAttachmentNames gets the source after cleaning.
        const QString block = u8("* 1 FETCH (UID 5 BODY[]<0> {9}\n") + c.message + u8("\n)\nh1 OK");
        EXPECT_EQ(cleanBody(block), u8(c.body));
        EXPECT_EQ(fetchedAttachmentNames(cleanImapFetchedMessage(block)), c.attachmentNames);
    }
}

TEST(MessageCompleteness, CutMessagesAreRecognised)
{
    // Ends inside the first part, so each row decides by what it appends whether the closing
    // delimiter, the boundary with two more hyphens, is present.
    const QString multipartHead =
        u8("Content-Type: multipart/mixed; boundary=\"cut-42\"\n\n--cut-42\nContent-Type: text/plain\n\nola\n");
    const QString htmlHead = u8("Content-Type: text/html\n\n<html><body><p>");
    // The kind of message decides the test. Multipart needs its closing delimiter and HTML a
    // closing body or html tag, in any letter case. Plain text has no end mark, so its size
    // decides: "Subject: x" and the empty line take 12 characters, making the totals exactly
    // 29,999 (complete) and 30,000 (taken as cut). Headers count towards that size.
    const struct {
        const char *name;
        QString raw;
        bool complete;
    } cases[] = {
        {"multipart with its closing delimiter", multipartHead + u8("--cut-42--\n"), true},
        {"multipart cut before the closing delimiter", multipartHead + u8("--cut-42\nContent-Type: app"), false},
        {"html with a closing body tag", htmlHead + u8("oi</p></BODY>"), true},
        {"html with a closing html tag only", htmlHead + u8("oi</p></Html>"), true},
        {"html cut before its closing tags", htmlHead + QString(40000, u'a'), false},
        {"plain text of 29,999 characters", u8("Subject: x\n\n") + QString(29999 - 12, u'a'), true},
        {"plain text of 30,000 characters", u8("Subject: x\n\n") + QString(30000 - 12, u'a'), false},
        {"blank boundary falls through to the size", u8("Content-Type: multipart/mixed; boundary=\"  \"\n\nx"), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mimeMessageLooksComplete(c.raw), c.complete) << c.name;
}

} // namespace
