// Whole UID FETCH replies into messages: cutting into blocks, the fields of a
// message, the framing that must not reach the raw source, and bad replies.

#include "imap/fetch_parsing.h"
#include "qstring_printing.h"
#include "fixture_reply_lines.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <random>

namespace {

// Splits at LF alone, so a reply written with CR LF keeps a CR at the end of its lines, and a text
// that ends in a line break gives a last, empty line: "a\r\nb\r\n" becomes "a\r", "b\r" and "".
// The CR LF case further down depends on the parser coping with both.
QStringList linesOf(const char *text)
{
    return QString::fromUtf8(text).split(u'\n');
}

// The pointer refers to an element of the list passed in, so that list must stay alive and
// unchanged while it is used. With duplicate UIDs the first one wins. nullptr means not found,
// which is why callers assert on the result before they read fields.
const MailMessage *withUid(const QList<MailMessage> &messages, qint64 uid)
{
    for (const MailMessage &message : messages) {
        if (message.uid == uid)
            return &message;
    }
    return nullptr;
}

TEST(FetchReply, PageOfThreeMessagesComesNewestFirstWithoutFraming)
{
    const QList<MailMessage> messages = parseFetchedMessages(
        fixtureReplyLines(QStringLiteral("page_reply.txt")), QStringLiteral("Entrada"), QStringLiteral("INBOX"));

    // An assertion rather than an expectation, because the indexing that follows would run past
    // the end of a shorter list.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].uid, 103);
    EXPECT_EQ(messages[1].uid, 102);
    EXPECT_EQ(messages[2].uid, 101);
    for (const MailMessage &message : messages) {
        // Folder and mailbox are not read from the reply: they are the two labels handed to the
        // parser, put on each message.
        EXPECT_EQ(message.folder, QStringLiteral("Entrada"));
        EXPECT_EQ(message.mailbox, QStringLiteral("INBOX"));
        // The raw source has to open on a header line of the message itself. Two names are
        // accepted because the messages of the page do not all begin with the same header.
        EXPECT_TRUE(message.rawBody.toString().startsWith(QStringLiteral("Return-Path:"))
                    || message.rawBody.toString().startsWith(QStringLiteral("From:")))
            << message.rawBody.toString().left(60).toStdString();
        EXPECT_FALSE(message.rawBody.toString().contains(QStringLiteral("FETCH (")));
        // A ")" at the end would be the one that closes the FETCH response.
        EXPECT_FALSE(message.rawBody.toString().endsWith(u')'));
    }
    // The block that arrived last carried the completion line.
    EXPECT_TRUE(messages[0].rawBody.toString().endsWith(QStringLiteral("--mix-01--")))
        << messages[0].rawBody.toString().right(40).toStdString();
    EXPECT_FALSE(messages[0].rawBody.toString().contains(QStringLiteral("h1 OK")));
}

TEST(FetchReply, FieldsOfAPlainMessageWithQuotedHistory)
{
    const QList<MailMessage> messages = parseFetchedMessages(
        fixtureReplyLines(QStringLiteral("page_reply.txt")), QStringLiteral("Entrada"), QStringLiteral("INBOX"));
    const MailMessage *message = withUid(messages, 101);
    ASSERT_NE(message, nullptr);

    EXPECT_EQ(message->sender, QStringLiteral("Ana Souza"));
    EXPECT_EQ(message->senderEmail, QStringLiteral("ana@example.com.br"));
    EXPECT_EQ(message->subject, QStringLiteral("Relatório de março"));
    // Lines that look like completion lines are message text; the reply
    // history after "Em ... escreveu:" is not part of the body.
    EXPECT_EQ(message->body, QStringLiteral("Oi equipe, Segue a posição do estoque: A1 no estoque h2 OK para envio "
                                            "Abraços, Ana"));
    // This body is below the 180-character limit of the preview, so the two are equal and no "..."
    // is added.
    EXPECT_EQ(message->preview, message->body);
    // The raw source keeps the quoted history that the body leaves out. It also holds one
    // character per octet: the UTF-8 "á" is the octets C3 A1 and shows here as U+00C3 U+00A1,
    // while subject and body are decoded text.
    EXPECT_TRUE(message->rawBody.toString().endsWith(QStringLiteral("escreveu:\n> Como est\u00C3\u00A1 o estoque?")))
        << message->rawBody.toString().right(60).toStdString();
    EXPECT_TRUE(message->htmlBody.isEmpty());
    EXPECT_TRUE(message->attachmentNames.isEmpty());
    EXPECT_EQ(message->time, QStringLiteral("05/03"));
    EXPECT_EQ(message->receivedAt, QStringLiteral("2024-03-05T12:00:00.000Z"));
    EXPECT_TRUE(message->unread);
}

TEST(FetchReply, FieldsOfAnAlternativeMessageAndOfOneWithAnAttachment)
{
    // The same page under other labels, which shows that folder and mailbox follow the arguments
    // and not the reply.
    const QList<MailMessage> messages = parseFetchedMessages(
        fixtureReplyLines(QStringLiteral("page_reply.txt")), QStringLiteral("Spam"), QStringLiteral("Junk"));
    const MailMessage *offer = withUid(messages, 102);
    const MailMessage *invoice = withUid(messages, 103);
    // Both pointers are checked before use, as withUid gives nullptr for a UID that the page
    // lacks.
    ASSERT_NE(offer, nullptr);
    ASSERT_NE(invoice, nullptr);

    // From holds only an address: it is the sender as well.
    EXPECT_EQ(offer->sender, QStringLiteral("newsletter@loja.example.com"));
    EXPECT_EQ(offer->senderEmail, QStringLiteral("newsletter@loja.example.com"));
    EXPECT_EQ(offer->subject, QStringLiteral("(sem assunto)"));
    EXPECT_EQ(offer->body, QStringLiteral("Ofertas da semana: café moído com 20% de desconto."));
    // The HTML part is kept with its tags and in decoded characters, next to the plain body, which
    // has no markup.
    EXPECT_TRUE(offer->htmlBody.contains(QStringLiteral("<p>Ofertas da semana: café moído")))
        << offer->htmlBody.toStdString();
    EXPECT_EQ(offer->receivedAt, QStringLiteral("2024-03-06T11:29:59.000Z"));
    EXPECT_EQ(offer->folder, QStringLiteral("Spam"));
    EXPECT_EQ(offer->mailbox, QStringLiteral("Junk"));

    EXPECT_EQ(invoice->sender, QStringLiteral("Carlos Lima"));
    EXPECT_EQ(invoice->body, QStringLiteral("Nota fiscal em anexo."));
    EXPECT_EQ(invoice->attachmentNames, QStringList{QStringLiteral("nota-fiscal.pdf")});
    EXPECT_FALSE(invoice->unread);  // \Seen
}

TEST(FetchReply, WholeMessageFetchedAlone)
{
    const QList<MailMessage> messages = parseFetchedMessages(
        fixtureReplyLines(QStringLiteral("whole_message_reply.txt")), QStringLiteral("Entrada"),
        QStringLiteral("INBOX"));
    ASSERT_EQ(messages.size(), 1);
    const MailMessage &message = messages.first();

    EXPECT_EQ(message.uid, 5120);
    EXPECT_EQ(message.sender, QStringLiteral("João Peçanha"));
    EXPECT_EQ(message.senderEmail, QStringLiteral("joao@example.org"));
    EXPECT_EQ(message.body, QStringLiteral("Sua reserva está confirmada."));
    EXPECT_TRUE(message.htmlBody.contains(QStringLiteral("<table>")));
    // Ending exactly on the closing tag shows that neither the closing ")" nor the completion line
    // got into the raw source.
    EXPECT_TRUE(message.rawBody.toString().endsWith(QStringLiteral("</body></html>"))) << message.rawBody.toString().toStdString();
    // 22:41 at -0300 is 01:41 of the next day in UTC.
    EXPECT_EQ(message.receivedAt, QStringLiteral("2025-01-19T01:41:00.000Z"));
}

TEST(FetchReply, BodyLinesThatLookLikeCompletionLinesAreKept)
{
    // Product codes and chat lines can start like a tagged completion line;
    // only the reply's real last line is protocol.
    const struct {
        const char *name;
        const char *reply;
        // The text that must stand at the very end of the raw source, always with LF line ends,
        // even where the reply has CR LF. Matching the end checks two things at once: the
        // look-alike lines are kept, and the real framing after them is gone.
        const char *rawTail;
    } cases[] = {
        {"code line mid-body, page tag",
         "* 1 FETCH (UID 9 BODY[]<0> {90}\nSubject: Estoque\n\nA1 no estoque\nB2 em falta\n)\nh1 OK Fetch completed.",
         "\n\nA1 no estoque\nB2 em falta"},
        {"look-alike as the last body line",
         "* 1 FETCH (UID 9 BODY[] {60}\nSubject: Estoque\n\nPedido enviado.\nh2 OK\n)\na003 OK Fetch completed.",
         "Pedido enviado.\nh2 OK"},
        {"look-alike lines in every case",
         "* 1 FETCH (UID 9 BODY[] {70}\nSubject: x\n\nH12 ok\na7 BAD idea\nA003 NO way\n)\nA003 OK done",
         "H12 ok\na7 BAD idea\nA003 NO way"},
        {"completion line answered in upper case",
         "* 1 FETCH (UID 9 BODY[] {20}\nSubject: x\n\ntexto\n)\nH1 OK Fetch completed.",
         "\n\ntexto"},
        {"CR LF line ends",
         "* 1 FETCH (UID 9 BODY[] {20}\r\nSubject: x\r\n\r\nh9 NO estoque\r\n)\r\nh1 OK done\r\n",
         "Subject: x\n\nh9 NO estoque"},
        // 56 octets with CR LF line ends: the FETCH look-alike is literal data.
        {"FETCH response look-alike inside the literal",
         "* 1 FETCH (UID 9 BODY[] {56}\nSubject: x\n\nantes\n* 2 FETCH (FLAGS (\\Seen))\ndepois\n)\nh1 OK done",
         "\n\nantes\n* 2 FETCH (FLAGS (\\Seen))\ndepois"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString block = QString::fromUtf8(c.reply);
        // First route: the reply as one block of text, with its line ends untouched.
        const MailMessage message = messageFromFetchBlock(block, QStringLiteral("Entrada"), QStringLiteral("INBOX"));
        EXPECT_TRUE(message.rawBody.toString().endsWith(QString::fromUtf8(c.rawTail))) << message.rawBody.toString().toStdString();
        EXPECT_EQ(message.uid, 9);
        // In the last case a line inside the literal reads FLAGS (\Seen). The message must still
        // count as unread, so text within the body may not set its flags.
        EXPECT_TRUE(message.unread);

        // The whole reply is one message too.
        const QList<MailMessage> fromReply =
            parseFetchedMessages(linesOf(c.reply), QStringLiteral("Entrada"), QStringLiteral("INBOX"));
        // A look-alike such as "* 2 FETCH" must not open a second block, so the line route also
        // has to give exactly one message.
        ASSERT_EQ(fromReply.size(), 1);
        EXPECT_EQ(fromReply[0].uid, 9);
        EXPECT_TRUE(fromReply[0].rawBody.toString().endsWith(QString::fromUtf8(c.rawTail))) << fromReply[0].rawBody.toString().toStdString();
        EXPECT_TRUE(fromReply[0].unread);
    }

    const QList<MailMessage> parsed = parseFetchedMessages(linesOf(cases[0].reply), QStringLiteral("Entrada"),
                                                           QStringLiteral("INBOX"));
    ASSERT_EQ(parsed.size(), 1);
    // The line break between the two product codes becomes one space in the body, while the raw
    // source checked above keeps it as LF.
    EXPECT_EQ(parsed[0].body, QStringLiteral("A1 no estoque B2 em falta"));
}

TEST(FetchReply, RepliesWithoutMessagesGiveNoMessages)
{
    // In order: no lines at all, a page without messages, a refused command, and an empty line
    // with stray characters before a BAD answer.
    const QStringList replies[] = {
        {},
        {QStringLiteral("h1 OK Fetch completed.")},
        {QStringLiteral("h1 NO [SERVERBUG] Internal error")},
        {QStringLiteral(""), QStringLiteral("garbage \x01\xff"), QStringLiteral("h1 BAD Error in IMAP command")},
    };
    for (const QStringList &lines : replies) {
        // Success without mail and a NO or BAD answer all give the same empty list, so a caller
        // cannot tell them apart from this result alone.
        EXPECT_TRUE(parseFetchedMessages(lines, QStringLiteral("Entrada"), QStringLiteral("INBOX")).isEmpty())
            << lines.join(u'|').toStdString();
    }
}

TEST(FetchReply, BlocksWithoutAMessageGetTheDefaults)
{
    // An unsolicited FETCH with flags only, and a stray untagged line before
    // the first FETCH, each become a message with every default.
    const QList<MailMessage> messages = parseFetchedMessages(
        linesOf("* 4 EXISTS\n"
                "* 2 FETCH (FLAGS (\\Seen))\n"
                "* 3 FETCH (UID 77 BODY[]<0> {40}\nSubject: Oi\n\nTudo certo.\n)\n"
                "h1 OK Fetch completed."),
        QStringLiteral("Entrada"), QStringLiteral("INBOX"));
    // Three blocks come back in reverse order of arrival: UID 77 arrived last and is first, the
    // block with flags only is second, and the EXISTS line is third. The indexes used below rely
    // on that.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].uid, 77);
    EXPECT_EQ(messages[0].body, QStringLiteral("Tudo certo."));

    for (const MailMessage *message : {&messages[1], &messages[2]}) {
        // Zero stands for a block without a UID.
        EXPECT_EQ(message->uid, 0);
        EXPECT_EQ(message->sender, QString());
        EXPECT_EQ(message->senderEmail, QString());
        // Subject, body and raw source get a placeholder text when there is nothing to show,
        // whereas sender, address and dates stay empty.
        EXPECT_EQ(message->subject, QStringLiteral("(sem assunto)"));
        EXPECT_EQ(message->body, QStringLiteral("Mensagem recebida."));
        EXPECT_EQ(message->preview, QStringLiteral("Mensagem recebida."));
        EXPECT_EQ(message->time, QString());
        EXPECT_EQ(message->receivedAt, QString());
        EXPECT_TRUE(message->attachmentNames.isEmpty());
    }
    EXPECT_EQ(messages[1].rawBody, QStringLiteral("Sem conteúdo bruto disponível."));
    EXPECT_EQ(messages[2].rawBody, QStringLiteral("Sem conteúdo bruto disponível."));
    EXPECT_FALSE(messages[1].unread);  // \Seen
    // Without a \Seen flag the default is unread, even for a block that is no message.
    EXPECT_TRUE(messages[2].unread);
}

TEST(FetchReply, LiteralsOfAnotherSizeThanAnnouncedAreReadAsLines)
{
    // The announced octet count is never used: a literal longer or shorter
    // than announced (or with no count) gives the same message.
    for (const char *announcement : {"{5}", "{999999}", "{}", ""}) {
        SCOPED_TRACE(announcement);
        // Both values go into one arg call, which fills the two places in a single pass. The body
        // is 300 characters with the one at index 50 turned into a space: 50 times x, a space,
        // then 249 times x.
        const QString reply = QStringLiteral("* 1 FETCH (UID 12 BODY[]<0> %1\nFrom: a@b.c\nSubject: Longo\n\n%2\n)\nh1 OK")
                                  .arg(QString::fromLatin1(announcement), QString(300, u'x').replace(50, 1, u' '));
        const QList<MailMessage> messages =
            parseFetchedMessages(reply.split(u'\n'), QStringLiteral("Entrada"), QStringLiteral("INBOX"));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].uid, 12);
        EXPECT_EQ(messages[0].subject, QStringLiteral("Longo"));
        // All 249 characters after the space (300 - 50 - 1) must be there and be the end of the
        // text. With {5} this shows that nothing is cut at the count, and with {999999} that the
        // ")" and the completion line are still taken off.
        EXPECT_TRUE(messages[0].rawBody.toString().endsWith(QString(249, u'x')));
    }
}

TEST(FetchReply, SenderAndSubjectForms)
{
    const struct {
        // Complete header lines, joined by LF, placed directly after the FETCH line. A line that
        // begins with a tab continues the one before it.
        const char *headers;
        const char *sender;
        const char *senderEmail;
        const char *subject;
    } cases[] = {
        {"From: \"Maria Silva\" <maria@example.com>\nSubject: Oi", "Maria Silva", "maria@example.com", "Oi"},
        {"From: maria@example.com\nSubject:   ", "maria@example.com", "maria@example.com", "(sem assunto)"},
        {"From: <maria@example.com>\nSubject:\nDate: Tue, 05 Mar 2024 12:00:00 +0000", "maria@example.com",
         "maria@example.com", "(sem assunto)"},
        {"FROM: =?UTF-8?B?Sm9zw6k=?= <jose@example.com>\nsubject: =?UTF-8?Q?Caf=C3=A9?=\n\tcom leite", "José",
         "jose@example.com", "Café com leite"},
        {"Subject: sem remetente", "", "", "sem remetente"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.headers);
        // The announced {1} is smaller than any of these messages, yet their headers are expected
        // in full.
        const QString block = QStringLiteral("* 1 FETCH (UID 3 BODY[] {1}\n%1\n\ncorpo\n)\nh1 OK")
                                  .arg(QString::fromUtf8(c.headers));
        const MailMessage message = messageFromFetchBlock(block, QStringLiteral("Entrada"), QStringLiteral("INBOX"));
        // Without a From header both sender and address are empty. With a bare address or one in
        // angle brackets and no name, the address serves as the name too.
        EXPECT_EQ(message.sender, QString::fromUtf8(c.sender));
        EXPECT_EQ(message.senderEmail, QString::fromUtf8(c.senderEmail));
        // A subject that is blank or has no text gives the placeholder. In the folded case the
        // line break and tab before "com leite" become one space, and the header names are matched
        // in either case.
        EXPECT_EQ(message.subject, QString::fromUtf8(c.subject));
    }
}

TEST(FetchReply, PreviewIsTheBodyUpTo180Characters)
{
    // 180 is the longest body shown whole, 181 the shortest one that is cut, and 500 lies well
    // past the limit.
    for (const qsizetype length : {qsizetype(180), qsizetype(181), qsizetype(500)}) {
        SCOPED_TRACE(length);
        QString text;
        // The piece is 9 characters long, so the loop may overshoot: 180 is met exactly after 20
        // pieces, while 181 stops at 189 and 500 at 504. The cut below brings each to its length.
        while (text.size() < length)
            text += QStringLiteral("palavra, ");
        // Takes one character fewer than wanted and adds a z, which makes the length exact and
        // keeps the text from ending in a space that trimming would remove. For 180, 179
        // characters plus z replace the final space.
        text = text.left(length - 1) + u'z';
        const MailMessage message = messageFromFetchBlock(
            QStringLiteral("* 1 FETCH (UID 3 BODY[] {1}\nSubject: x\n\n%1\n)").arg(text), QStringLiteral("Entrada"),
            QStringLiteral("INBOX"));
        // The preview can only be judged against a body that came through unchanged, so a
        // difference here ends the test.
        ASSERT_EQ(message.body, text);
        // The dots come on top of the 180 characters: a body of 181 gives a preview of 183, longer
        // than the body. Character 180 is a space here (20 times 9), so the expected text also
        // shows that the cut end is not trimmed before the dots.
        EXPECT_EQ(message.preview, length <= 180 ? text : text.left(180) + QStringLiteral("..."));
    }
}

TEST(FetchReply, UnreadMarkAndDates)
{
    const struct {
        // The items ahead of BODY in the FETCH line, where flags and INTERNALDATE stand.
        const char *fetchItems;
        // The whole header line, name included, so that a case can go without a Date header:
        // "X-Date" must not be taken for one.
        const char *dateHeader;
        bool unread;
        const char *receivedAt;
        const char *time;
    } cases[] = {
        {"UID 1 INTERNALDATE \" 7-Mar-2024 12:00:00 +0000\"", "Date: Tue, 05 Mar 2024 12:00:00 +0000", true,
         "2024-03-05T12:00:00.000Z", "05/03"},
        {"UID 1 FLAGS (\\Seen) INTERNALDATE \"07-Mar-2024 12:00:00 +0000\"", "X-Date: none", false,
         "2024-03-07T12:00:00.000Z", "07/03"},
        {"UID 1 FLAGS (\\Seen \\Recent)", "Date: someday", true, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fetchItems);
        const MailMessage message = messageFromFetchBlock(
            QStringLiteral("* 1 FETCH (%1 BODY[] {1}\n%2\n\ntexto\n)")
                .arg(QString::fromUtf8(c.fetchItems), QString::fromUtf8(c.dateHeader)),
            QStringLiteral("Entrada"), QStringLiteral("INBOX"));
        // \Seen marks a message as read, but together with \Recent it is expected to count as
        // unread, as the third case shows.
        EXPECT_EQ(message.unread, c.unread);
        // The Date header wins over INTERNALDATE: the first case has 5 March in one and 7 March in
        // the other, and expects the 5th. INTERNALDATE serves when there is no Date header. With
        // an unreadable date and no INTERNALDATE, both receivedAt and time are empty.
        EXPECT_EQ(message.receivedAt, QString::fromUtf8(c.receivedAt));
        EXPECT_EQ(message.time, QString::fromUtf8(c.time));
    }
}

TEST(FetchReply, GarbageNeverBreaksTheParser)
{
    // Replies stitched together from protocol fragments, header and MIME
    // pieces and random octets: every message keeps its never-empty fields.
    const char *fragments[] = {
        "* 1 FETCH (", "UID ", "42", " BODY[]<0> {12}", "INTERNALDATE \"", "\"", ")", "h1 OK", "a003 NO",
        "\n", "\r\n", "\r", "From: ", "Subject: =?utf-8?B?", "?=", "Date: ", "Content-Type: multipart/mixed; boundary=",
        "--", "b", "Content-Type: image/png", "Content-Disposition: attachment; filename*0*=", "%C3", "=?", "\\Seen",
        " On x wrote: ", " > ", "<", ">", "\"", " ", "\t", "ABCD+/==",
    };
    // The seed is fixed and the values are reduced with %, not through a distribution, so the same
    // replies are made on each run and with each standard library. A failing round can be
    // repeated.
    std::mt19937 random(20240305);
    for (int round = 0; round < 300; ++round) {
        QString reply;
        // Between 0 and 199 pieces, so an entirely empty reply can occur as well.
        const int pieces = int(random() % 200);
        for (int i = 0; i < pieces; ++i) {
            // About one piece in five is a single character from U+0000 to U+00FF, which covers
            // NUL, control characters and octets that are no valid UTF-8 sequence on their own.
            if (random() % 5 == 0)
                reply.append(QChar(char16_t(random() % 256)));
            else
                reply.append(QString::fromLatin1(fragments[random() % std::size(fragments)]));
        }
        const QList<MailMessage> messages =
            parseFetchedMessages(reply.split(u'\n'), QStringLiteral("Entrada"), QStringLiteral("INBOX"));
        for (const MailMessage &message : messages) {
            // Puts the whole generated reply into the failure message, as the round number would
            // say little.
            SCOPED_TRACE(reply.toStdString());
            EXPECT_FALSE(message.body.isEmpty());
            EXPECT_FALSE(message.subject.isEmpty());
            EXPECT_FALSE(message.rawBody.isEmpty());
            // The preview without its dots must be a prefix of the body. This also holds when a
            // short body itself ends in "...": the preview then equals the body, and taking three
            // characters off still leaves a prefix.
            EXPECT_TRUE(message.body.toString().startsWith(message.preview.chopped(message.preview.endsWith(QStringLiteral("...")) ? 3 : 0)));
            // At most 180 characters of text and the three dots.
            EXPECT_LE(message.preview.size(), 183);
            // A missing or broken UID has to come out as 0 or more, never as a negative number.
            EXPECT_GE(message.uid, 0);
        }
    }
}

TEST(FetchReply, ReplyLinesHoldingLineBreaksCleanAsTheirJoinedText)
{
    // Reply lines known only as text may hold CR or LF themselves; the raw
    // source is then the cleaning of the block text, as for any saved block.
    // The filler puts a break past the first half million characters.
    const QString filler(600000, u'x');
    const struct {
        const char *name;
        // Elements as the parser gets them. They are joined with LF to form the block, so one that
        // ends in CR makes a CR LF: "Subject: a\r" followed by an empty line reads as "Subject:
        // a\r\n\n".
        QStringList lines;
    } cases[] = {
        {"CR LF inside a line", {"* 1 FETCH (UID 5 BODY[] {40}", "Subject: a\r\n\r\ncorpo", ")", "h1 OK"}},
        {"LF inside a line", {"* 1 FETCH (UID 5 BODY[] {40}", "Subject: a\n\ncorpo\n)", "h1 OK"}},
        {"line ending in CR", {"* 1 FETCH (UID 5 BODY[] {40}", "Subject: a\r", "", "corpo\r", ")", "h1 OK"}},
        {"framing after an LF", {"* 1 FETCH (UID 5 BODY[] {40}", "Subject: a\n\ncorpo\n)\nh1 OK"}},
        {"lone CR", {"* 1 FETCH (UID 5 BODY[] {40}", "Subject: a\rb", "", "corpo", ")", "h1 OK"}},
        {"CR far into the block", {"* 1 FETCH (UID 5 BODY[] {40}", "Subject: a", "", filler, "corpo\r", "mais", ")", "h1 OK"}},
        {"LF far into the block", {"* 1 FETCH (UID 5 BODY[] {40}", "Subject: a", "", filler, "corpo\n)", "h1 OK"}},
    };
    for (const auto &c : cases) {
        const QList<MailMessage> messages = parseFetchedMessages(c.lines, QStringLiteral("Entrada"), QStringLiteral("INBOX"));
        ASSERT_EQ(messages.size(), 1) << c.name;
        // The expected value is computed from the joined lines instead of being written out, so
        // the test compares the two routes with each other, whatever the cleaning does with the
        // text.
        EXPECT_EQ(messages[0].rawBody, cleanImapFetchedMessage(c.lines.join(u'\n'))) << c.name;
        // Only the CR LF pair must be gone. A lone CR, as in "a\rb", is text and may remain.
        EXPECT_FALSE(messages[0].rawBody.toString().contains(QStringLiteral("\r\n"))) << c.name;
    }
}

TEST(FetchReply, SavedBlockWithCrLfKeepsLiteralLinesThatLookLikeFraming)
{
    // The line "  BODY[] vem depois" would be dropped as framing by the line-by-line cleaning.
    // Here it lies inside the announced literal and has to stay.
    const QString literal = QStringLiteral("Subject: Registro\r\n\r\nlinha\r\n* 2 FETCH (FLAGS (\\Seen))\r\n"
                                           "  BODY[] vem depois\r\ndepois\r\n");
    // The text is plain ASCII, so its size in characters is also its size in octets, and the
    // announced count is exact. The literal ends in CR LF, which puts the closing ")" on a line of
    // its own.
    const QString block = QStringLiteral("* 1 FETCH (UID 7 BODY[] {%1}\r\n").arg(literal.size()) + literal
        + QStringLiteral(")\r\nh1 OK Fetch completed.");
    const MailMessage message = messageFromFetchBlock(block, QStringLiteral("Entrada"), QStringLiteral("INBOX"));
    EXPECT_EQ(message.uid, 7);
    // Line ends become LF and the last one is trimmed, but all lines of the literal remain,
    // indentation included.
    EXPECT_EQ(message.rawBody, QStringLiteral("Subject: Registro\n\nlinha\n* 2 FETCH (FLAGS (\\Seen))\n"
                                              "  BODY[] vem depois\ndepois"));
}

} // namespace

namespace {

// Expectations, not assertions, so one call reports every field that differs, each with the block
// text given in `what`. Folder and mailbox are not compared, since the caller passes the same
// labels to both parses.
void expectSameMessage(const MailMessage &a, const MailMessage &b, const QString &what)
{
    EXPECT_EQ(a.uid, b.uid) << what.toStdString();
    EXPECT_EQ(a.sender, b.sender) << what.toStdString();
    EXPECT_EQ(a.senderEmail, b.senderEmail) << what.toStdString();
    EXPECT_EQ(a.subject, b.subject) << what.toStdString();
    EXPECT_EQ(a.preview, b.preview) << what.toStdString();
    EXPECT_EQ(a.body, b.body) << what.toStdString();
    EXPECT_EQ(a.htmlBody, b.htmlBody) << what.toStdString();
    EXPECT_EQ(a.rawBody, b.rawBody) << what.toStdString();
    EXPECT_EQ(a.attachmentNames, b.attachmentNames) << what.toStdString();
    EXPECT_EQ(a.time, b.time) << what.toStdString();
    EXPECT_EQ(a.receivedAt, b.receivedAt) << what.toStdString();
    EXPECT_EQ(a.unread, b.unread) << what.toStdString();
}

} // namespace

TEST(FetchReply, ReplyLinesReadAsTheirJoinedBlockText)
{
    // Blocks of the usual shape (the FETCH line, a literal, then empty lines,
    // ")" and the completion line) and of nearly that shape, whose literal
    // starts with blank or indented lines, ends in header lines with or
    // without continuations, or holds lines that look like framing: the
    // message read from the reply's lines is the one read from the block's
    // joined text.
    const char *leads[] = {"", "\r\n", "  \r\n", "\r\n\r\n", " ", "\t", "  Subject: Recuado\r\n"};
    // Three of these are drawn for each literal and may repeat, so doubled headers occur too. Some
    // are folded, and one is followed by a line holding just a space.
    const char *headers[] = {"From: Ana <ana@example.com>\r\n", "Subject: Assunto\r\n", "Subject: Longo\r\n continua\r\n",
                             "Date: Mon, 1 Dec 2025 10:00:00 -0300\r\n", "Date: 2 Dec 2025\r\n \r\n",
                             "From: \r\n Bruno <b@x.com>\r\n", "X-Outro: sim\r\n"};
    // An empty entry ends the literal right after its headers. The entry without a final line
    // break makes the closing text share a line with the body.
    const char *bodies[] = {"\r\nCorpo da mensagem.\r\n", "\r\n* 2 FETCH (UID 9)\r\nBODY[] {3}\r\n)\r\na1 OK feito\r\n",
                            "\r\nFrom: corpo@example.com\r\n", "", "\r\nSem quebra no fim", "\r\nSubject: no corpo\r\n  \r\n"};
    // The first string of a row is appended to the literal's last line and the others become lines
    // of their own. nullptr ends a shorter row.
    const char *tails[][3] = {{")", "h1 OK Fetch completed.", nullptr}, {"", ")", "h1 OK"}, {")", nullptr, nullptr},
                              {" FLAGS (\\Seen))", "h1 OK", nullptr}, {") ", "", "h1 OK"}, {"", "", nullptr},
                              {" BODY[TEXT] {0}", ")", "h1 OK"}};
    std::mt19937 random(20261216);
    // The reference parameter keeps the array type, which std::size needs. For `tails` the
    // returned row decays to a pointer into that array, so it stays valid as long as `tails` does.
    const auto pick = [&](const auto &options) { return options[std::uniform_int_distribution<size_t>(0, std::size(options) - 1)(random)]; };
    for (int round = 0; round < 600; ++round) {
        QByteArray literal = pick(leads);
        for (int i = 0; i < 3; ++i)
            literal += pick(headers);
        // With this the literal is complete. Its size is announced in the next statement, so
        // anything added later would have to come before that.
        literal += pick(bodies);
        QStringList lines{QStringLiteral("* 1 FETCH (UID 7 FLAGS (\\Seen) INTERNALDATE \"01-Dec-2025 10:00:00 -0300\" BODY[] {%1}")
                              .arg(literal.size())};
        // A literal ending in CR LF gives an empty last element, so a tail of ")" stands alone on
        // its line. One that ends in "Sem quebra no fim" gives "Sem quebra no fim)".
        const QStringList literalLines = QString::fromLatin1(literal).split(QStringLiteral("\r\n"));
        lines += literalLines;
        // The literal's last line, cut or after its final CR LF, carries what follows.
        const auto &tail = pick(tails);
        lines.last() += QString::fromLatin1(tail[0]);
        // The bound of 3 matters for full rows such as {"", ")", "h1 OK"}, which have no nullptr
        // to stop at.
        for (int i = 1; i < 3 && tail[i]; ++i)
            lines.append(QString::fromLatin1(tail[i]));
        // Joined with LF, each line end takes one character, while the announced size counted two
        // octets for it: "Subject: Assunto\r\n" is 18 octets but 17 characters here. The block
        // route has to find the end of the literal in spite of that.
        const QString block = lines.join(u'\n');
        const QList<MailMessage> fromLines = parseFetchedMessages(lines, QStringLiteral("Entrada"), QStringLiteral("INBOX"));
        // Some bodies hold a "* 2 FETCH (UID 9)" line, which must not be taken as the start of
        // another message.
        ASSERT_EQ(fromLines.size(), 1) << block.toStdString();
        expectSameMessage(fromLines[0], messageFromFetchBlock(block, QStringLiteral("Entrada"), QStringLiteral("INBOX")),
                          block);
        // The helper's expectations do not stop the loop, so the test leaves after the first round
        // that differs and does not repeat similar failures up to 600 times.
        if (::testing::Test::HasFailure())
            return;
    }
}

namespace {

// A FETCH reply carrying `literal` with its exact octet count, then `after`
// (what closes the response) and the tagged completion line.
QByteArray replyWithLiteral(const QByteArray &literal, const QByteArray &after, const QByteArray &completion)
{
    // `after` follows the literal with no break between them, as in IMAP: "abc" and ")" give
    // "{3}\r\nabc)\r\n". Only the count tells where the message ends.
    return "* 1 FETCH (UID 9 BODY[]<0> {" + QByteArray::number(literal.size()) + "}\r\n" + literal + after + "\r\n"
        + completion + "\r\n";
}

// The reply as the session gets it off the wire in the smallest pieces.
ImapReply replyReadOctetByOctet(const QByteArray &bytes)
{
    ImapReply reply;
    ImapLineReader reader;
    // The reader's mark for lines inside a literal is passed on with each line. The reply needs it
    // to tell message text from framing that looks the same.
    const auto collect = [&reply](ImapLine &&line) { reply.append(std::move(line.text), line.insideLiteral); };
    // Each CR and its LF arrive in separate calls, as do the digits of the count, so the reader
    // has to carry its state from one call to the next. The view points at the loop variable and
    // is good for that one call only.
    for (const char octet : bytes)
        reader.feed(QByteArrayView(&octet, 1), collect);
    // Has to come after the last octet and before the reply is returned, so that lines handed over
    // at the end go into the same reply.
    reader.finish(collect);
    return reply;
}

} // namespace

TEST(FetchReply, MessageIsExactlyTheLiteralsOctets)
{
    // Nothing after the announced count belongs to the message: neither the
    // ")" that closes the response when the literal does not end with a line
    // break (a prefix cut mid-line, a last line without CR LF), nor fetch items
    // that follow it. The raw source is the literal with its line ends as LF.
    QByteArray longText = "From: Ana <ana@example.com>\r\nSubject: Longo\r\n\r\n";
    // Numbered lines make each one different. The loop stops only past 40,000 octets, which leaves
    // enough text for the prefix of 32,000.
    for (int line = 0; longText.size() < 40000; ++line)
        longText += "Linha " + QByteArray::number(line) + ", de um texto comprido de trinta e poucas palavras.\r\n";
    const QByteArray prefix = longText.first(32000);
    // Guards the case built from this prefix: if a change of wording moved the cut to a line end,
    // the case would no longer test a line cut in the middle.
    ASSERT_FALSE(prefix.endsWith('\n'));
    const struct {
        const char *name;
        QByteArray literal;
        QByteArray after;
        QByteArray completion;
        // False only where FLAGS (\Seen) stands after the literal, so items behind the message
        // text must still be read.
        bool unread;
        const char *expected = nullptr;  // the literal's text, unless given
    } cases[] = {
        {"prefix cut mid-line", "Subject: Corte\r\n\r\nprimeira linha\r\nsegunda linha cortada no me", ")",
         "h1 OK Fetch completed.", true},
        {"32,000-octet prefix cut mid-line", prefix, ")", "h1 OK Fetch completed.", true},
        {"whole message without a final CR LF", "Subject: Inteira\r\n\r\nTexto.\r\n\r\nAbra\u00E7os (Ana)", ")",
         "a003 OK Fetch completed.", true},
        {"literal ending exactly at a line end", "Subject: Linha\r\n\r\nTexto completo.\r\n", ")",
         "a003 OK Fetch completed.", true},
        {"fetch items after a cut literal", "Subject: Itens\r\n\r\ntexto cortado no mei", " FLAGS (\\Seen))",
         "h1 OK Fetch completed.", false},
        // Restoring a stored source takes such a line off: it goes at once.
        {"last literal line that looks like framing", "Subject: Parente\r\n\r\ncorpo\r\n)", ")",
         "h1 OK Fetch completed.", true, "Subject: Parente\n\ncorpo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = replyWithLiteral(c.literal, c.after, c.completion);
        // The derived text is the literal with LF line ends, trimmed, so one that ends in CR LF
        // loses its last break. Latin-1 keeps one character per octet, as the raw source does.
        const QString expected = c.expected ? QString::fromLatin1(c.expected)
                                            : QString::fromLatin1(c.literal).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
        // Used to check that the decoded body also reaches the end of the literal, without having
        // to spell out the whole body.
        const QString lastWord = expected.split(QRegularExpression(QStringLiteral("\\s"))).last();

        const QString wholeText = QString::fromLatin1(bytes);
        QStringList linesAsText = wholeText.split(QStringLiteral("\r\n"));
        // Four ways to the same message: octets parsed at once, octets fed singly, lines with no
        // mark of what is literal, and one block of text. The last two have to work out the
        // literal's extent from the text.
        const struct {
            const char *path;
            QList<MailMessage> messages;
        } paths[] = {
            {"read whole", parseFetchedMessages(imapReplyFromBytes(bytes), QStringLiteral("Entrada"), QStringLiteral("INBOX"))},
            {"read octet by octet", parseFetchedMessages(replyReadOctetByOctet(bytes), QStringLiteral("Entrada"), QStringLiteral("INBOX"))},
            {"lines known as text", parseFetchedMessages(linesAsText, QStringLiteral("Entrada"), QStringLiteral("INBOX"))},
            {"block text", {messageFromFetchBlock(wholeText, QStringLiteral("Entrada"), QStringLiteral("INBOX"))}},
        };
        for (const auto &p : paths) {
            SCOPED_TRACE(p.path);
            ASSERT_EQ(p.messages.size(), 1);
            const MailMessage &message = p.messages.first();
            EXPECT_EQ(message.uid, 9);
            // For "(Ana)" the reply reads "(Ana))": exactly one parenthesis is framing. Removing
            // none or both would show here.
            EXPECT_EQ(message.rawBody, expected);
            EXPECT_EQ(message.unread, c.unread);
            // The cache gives the stored source back as it was fetched.
            EXPECT_EQ(cleanImapFetchedMessage(message.rawBody.toString()), message.rawBody);
            EXPECT_TRUE(message.body.toString().endsWith(lastWord)) << message.body.toString().right(60).toStdString();
        }
    }
}

TEST(FetchReply, HeaderCutAtTheLiteralsEndIsNotContinuedByFetchItems)
{
    // The fetch items after the literal start with a space, as a folded
    // header line would: they are framing all the same.
    const QByteArray literal = "From: Ana <ana@example.com>\r\nSubject: Assunto cortado";
    const QByteArray bytes = replyWithLiteral(literal, " FLAGS (\\Seen))", "h1 OK Fetch completed.");
    // value(0) gives a default message if the list is empty, so a failed parse shows up as failed
    // expectations instead of an access out of range.
    for (const MailMessage &message :
         {parseFetchedMessages(imapReplyFromBytes(bytes), QStringLiteral("Entrada"), QStringLiteral("INBOX")).value(0),
          messageFromFetchBlock(QString::fromLatin1(bytes), QStringLiteral("Entrada"), QStringLiteral("INBOX"))}) {
        // In the reply the line reads "Subject: Assunto cortado FLAGS (\Seen))", and the subject
        // must stop where the count ends.
        EXPECT_EQ(message.subject, QStringLiteral("Assunto cortado"));
        EXPECT_EQ(message.rawBody, QStringLiteral("From: Ana <ana@example.com>\nSubject: Assunto cortado"));
        // The items left out of the subject and the raw source still do their work: \Seen marks
        // the message as read.
        EXPECT_FALSE(message.unread);
    }
}
