// Repairs applied when a stored message is read back: text that earlier
// cleaning produced badly is rebuilt from the stored raw source.

#include "imap/fetch_parsing.h"
#include "mime/readable_text.h"
#include "storage/repair_pipeline.h"
#include "storage/stored_message.h"
#include "storage_test_support.h"
#include "text/ecma_regex.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <random>

namespace {

// Source that most of these tests store as rawBody. The hex escapes stand in a UTF-16 literal, so
// each gives one character: the body holds the octets C3 A3 as two characters, not a ready-made
// "ã", and still has to be decoded.
const QString mimeSource = QStringLiteral("From: \"Ana Lima\" <ana@example.com>\n"
                                          "Subject: =?UTF-8?Q?Reuni=C3=A3o?=\n"
                                          "Date: Tue, 02 Jan 2024 10:00:00 +0000\n"
                                          "MIME-Version: 1.0\n"
                                          "Content-Type: text/plain; charset=utf-8\n"
                                          "\n"
                                          "Vamos nos encontrar amanh\xc3\xa3 \xc3\xa0s dez.\n");

// Restores one message from its stored JSON map. EXPECT_TRUE is used because ASSERT_TRUE returns
// without a value and cannot stand in a function that returns a message; when the map is refused,
// the test goes on with a default message.
MailMessage readOne(const QJsonObject &map)
{
    const auto message = fromMap(map);
    EXPECT_TRUE(message.has_value());
    return message.value_or(MailMessage{});
}

} // namespace

// A missing subject or sender is not looked up in the source, although both headers are there. A
// missing body also differs from a stored "Mensagem recebida.", which the next test expects to be
// rebuilt.
TEST(StoredMessageRepair, OnlyARawSourceGivesTheDefaults)
{
    const MailMessage m = readOne(QJsonObject{{"rawBody", mimeSource}});
    EXPECT_EQ(m.folder, QStringLiteral("Entrada"));
    EXPECT_EQ(m.mailbox, QStringLiteral("INBOX"));
    EXPECT_EQ(m.uid, 0);
    EXPECT_EQ(m.subject, QStringLiteral("(sem assunto)"));
    EXPECT_EQ(m.body, QStringLiteral("Mensagem recebida."));
    EXPECT_EQ(m.preview, QStringLiteral("Mensagem recebida."));
    EXPECT_FALSE(m.unread);
    EXPECT_EQ(m.sender, QString());
    // receivedAt comes from the source's Date header when it was not stored.
    EXPECT_EQ(m.receivedAt, QStringLiteral("2024-01-02T10:00:00.000Z"));
}

// One bad text is enough to rebuild both: in the first six cases the preview "fine" is replaced
// along with the body, and in the last one the usable "Texto bom" gives way because of its
// preview.
TEST(StoredMessageRepair, BadStoredTextIsRebuiltFromTheSource)
{
    const QString readable = visibleMailTextFromMime(mimeSource);
    ASSERT_FALSE(readable.isEmpty());
    const QString longText = QString(200, u'x');
    const struct {
        const char *name;
        QString body;
        QString preview;
    } cases[] = {
        {"dashes body", QStringLiteral("--"), QStringLiteral("fine")},
        {"paren body", QStringLiteral("  )  "), QStringLiteral("fine")},
        {"placeholder body", QStringLiteral("Mensagem recebida."), QStringLiteral("fine")},
        {"css rule", QStringLiteral("td { color: red } Oi"), QStringLiteral("fine")},
        {"outlook css", QStringLiteral("x #outlook a { padding:0 }"), QStringLiteral("fine")},
        {"media query", QStringLiteral("@media screen { }"), QStringLiteral("fine")},
        {"only the preview is bad", QStringLiteral("Texto bom"), QStringLiteral("-- )")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MailMessage m = readOne(QJsonObject{{"rawBody", mimeSource}, {"body", c.body}, {"preview", c.preview}});
        EXPECT_EQ(m.body, readable);
        // A longer text is cut to 180 characters plus three dots. The one body line of mimeSource
        // is far shorter, so here preview and body are expected to be equal.
        EXPECT_EQ(m.preview, readable.size() <= 180 ? readable : readable.left(180) + QStringLiteral("..."));
    }
}

TEST(StoredMessageRepair, StoredBodiesAreKeptOrRebuiltAsTheirTextCalls)
{
    // Latin-1 bodies are judged from their octets, sixteen at a time; the
    // answer must be the text rules': rebuilt when the text needs repair,
    // else sanitised (unchanged when already clean). Markers, look-alikes
    // and what sanitising changes, at every distance from the blocks' edges.
    const QString readable = visibleMailTextFromMime(mimeSource);
    const QString pieces[] = {
        QStringLiteral("#outlook"), QStringLiteral("@media"), QStringLiteral("#outloo"), QStringLiteral("@medi"),
        QStringLiteral("#"), QStringLiteral("@"), QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("td {x}"),
        QStringLiteral("ana@x.pt"), QStringLiteral("\u00e9"), QStringLiteral(" "), QStringLiteral("  "),
        QStringLiteral("a"), QStringLiteral("="), QStringLiteral(","), QStringLiteral("\n"), QStringLiteral("\u00a0"),
    };
    std::mt19937 random(91);
    int rebuilt = 0, keptAsStored = 0;
    for (int round = 0; round < 5000; ++round) {
        // One to 33 leading letters put the first piece at every position of a sixteen-octet
        // block; the text is never empty.
        QString text = QString(1 + int(random() % 33), u'x');
        const int count = int(random() % 5);
        for (int k = 0; k < count; ++k)
            text += pieces[random() % std::size(pieces)] + QString(int(random() % 20), u'y');
        // The expected branch comes from the rule function itself, so this loop tests only that
        // restoring follows it; the rules have their own tests below.
        const bool needsRepair = storedMailTextNeedsRepair(text);
        // The preview must need no repair, or it would trigger the rebuild whatever the body
        // holds.
        const MailMessage m = readOne(QJsonObject{{"rawBody", mimeSource}, {"body", text}, {"preview", "fine"}});
        ASSERT_EQ(m.body, needsRepair ? readable : sanitizeStoredText(text)) << text.toStdString();
        rebuilt += needsRepair;
        keptAsStored += !needsRepair && m.body == text;
    }
    // Both outcomes must occur often, or the loop could pass while hardly testing one of them.
    // About a fifth of the rounds add no piece and store plain letters, some 1000 texts to be
    // kept.
    EXPECT_GT(rebuilt, 500);
    EXPECT_GT(keptAsStored, 500);
}

TEST(StoredMessageRepair, ARepairedMessageRestoresUnchangedFromThenOn)
{
    // The 180th character of the rebuilt text is a space: cut there, the
    // preview would end in " ...", which the next restore cleans to "...".
    const QString text = QStringLiteral("abcd ").repeated(60).trimmed();
    // The text is 60 times five characters less the final space, 299 in all. Spaces stand at index
    // 4, 9, 14 and so on, among them 179, the 180th character.
    const QString source = QStringLiteral("Subject: Teste\nContent-Type: text/plain; charset=utf-8\n\n") + text + u'\n';
    const MailMessage repaired = readOne(QJsonObject{{"rawBody", source}, {"body", "--"}, {"preview", "--"}});
    ASSERT_EQ(repaired.body, text);
    // The space at the cut is dropped before the dots are added, which leaves 179 characters
    // ending in "d".
    EXPECT_EQ(repaired.preview, text.left(179) + QStringLiteral("..."));

    // Writing the list and reading it again runs the repair on its own result, which must not
    // change it.
    const QList<MailMessage> again = listFromJsonUtf8(listToJsonUtf8({repaired}));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].preview, repaired.preview);
    EXPECT_EQ(again[0].body, repaired.body);
}

TEST(StoredMessageRepair, BadTextWithoutHeadersInTheSourceIsOnlySanitised)
{
    // The body holds a complete td rule and so counts as bad, but the source has no header to
    // rebuild from. Sanitising joins the lines without removing the CSS, and takes the IMAP body
    // marker off the preview.
    const MailMessage m = readOne(QJsonObject{{"rawBody", QStringLiteral("just some text, no headers")},
                                              {"body", QStringLiteral("td {\n color: red }\n  Oi")},
                                              {"preview", QStringLiteral("BODY[TEXT] {12}\n  Oi   ali ")}});
    EXPECT_EQ(m.body, QStringLiteral("td { color: red } Oi"));
    EXPECT_EQ(m.preview, QStringLiteral("Oi ali"));
}

TEST(StoredMessageRepair, SanitizeStoredText)
{
    // White space includes the no-break, em and ideographic spaces, the line separator, next line
    // and the byte order mark; a run becomes one blank and the ends are trimmed. The body marker
    // matches in either letter case, with or without a size, but not inside "Everybody[1]". When
    // nothing is left, the placeholder is returned.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral(" BODY[TEXT] {300}\nOlá\n\n  mundo "), QStringLiteral("Olá mundo")},
        {QStringLiteral("body.peek[header]\nfica"), QStringLiteral("fica")},
        {QStringLiteral("a\u00a0\u2003b\tc"), QStringLiteral("a b c")},
        {QStringLiteral("\ufeff a \u2028\u3000 b\u0085"), QStringLiteral("a b")},
        {QStringLiteral("Everybody[1] stays"), QStringLiteral("Everybody[1] stays")},
        {QStringLiteral(" \n "), QStringLiteral("Mensagem recebida.")},
        {QString(), QStringLiteral("Mensagem recebida.")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitizeStoredText(c.in), c.out) << c.in.toStdString();
}

TEST(StoredMessageRepair, NeedsRepair)
{
    // The placeholder counts only as the whole text, so one more word after it passes. A CSS rule
    // counts in either letter case but needs the tag name at a word start and a closing brace. The
    // two markers match anywhere, but only in lower case; "##outlook" holds "#outlook" from its
    // second character.
    const struct {
        QString text;
        bool needs;
    } cases[] = {
        {QStringLiteral(" -- ) "), true},        {QStringLiteral("--"), true},
        {QStringLiteral(")"), true},             {QStringLiteral("Mensagem recebida."), true},
        {QStringLiteral("a #outlook b"), true},  {QStringLiteral("@media x"), true},
        {QStringLiteral("IMG{border:0}"), true}, {QStringLiteral("body {}"), true},
        {QStringLiteral("tbody{x}"), false},     {QStringLiteral("td { sem fim"), false},
        {QStringLiteral("Mensagem recebida. Obrigado"), false},
        {QStringLiteral("Olá, tudo bem?"), false},
        // The marker words after other '#' and '@', at either end, cut short.
        {QStringLiteral("#1 e #2, então #outlook"), true}, {QStringLiteral("ana@x.pt, @media"), true},
        {QStringLiteral("#outlook"), true},              {QStringLiteral("fim #outloo"), false},
        {QStringLiteral("@medi"), false},                {QStringLiteral("#Outlook @Media ##outlook"), true},
        {QStringLiteral("#Outlook @Media"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(storedMailTextNeedsRepair(c.text), c.needs) << c.text.toStdString();
}

TEST(StoredMessageRepair, NeedsRepairAgreesWithPlainSearchesOnGeneratedTexts)
{
    // The markers and braces at every distance from the eight-character
    // blocks, among look-alikes, accented letters and other '#' and '@'.
    const QString pieces[] = {
        QStringLiteral("#outlook"), QStringLiteral("@media"), QStringLiteral("#outloo"), QStringLiteral("@medi"),
        QStringLiteral("#"), QStringLiteral("@"), QStringLiteral("{"), QStringLiteral("}"),
        QStringLiteral("td {x}"), QStringLiteral("body{"), QStringLiteral("img"), QStringLiteral("ação "),
        QStringLiteral("😀"), QStringLiteral(" "), QStringLiteral("a"), QStringLiteral("outlook"),
    };
    // Static, so the pattern is compiled once for all rounds. The word boundary matters with this
    // filler: "xtd {x}" is no match, while " td {x}" is one.
    static const QRegularExpression cssRule(QStringLiteral("\\b(?:body|table|td|img)") + EcmaRegex::space
                                                + QStringLiteral("*\\{[^}]*\\}"),
                                            QRegularExpression::CaseInsensitiveOption);
    std::mt19937 random(77);
    int needing = 0;
    for (int round = 0; round < 20000; ++round) {
        // Zero to 16 letters move the first piece across two blocks. Without letters and pieces
        // the text is empty, which must not count as needing repair.
        QString text = QString(int(random() % 17), u'x');
        const int count = int(random() % 5);
        for (int k = 0; k < count; ++k)
            text += pieces[random() % std::size(pieces)] + QString(int(random() % 9), u'y');
        const QString trimmed = text.trimmed();
        // Restates the rules as plain searches to compare the tested function with. The
        // placeholder rule is left out because no combination of the pieces can spell it.
        const bool expected = trimmed == u"--" || trimmed == u")" || trimmed.contains(QLatin1StringView("#outlook"))
                              || trimmed.contains(QLatin1StringView("@media")) || cssRule.match(trimmed).hasMatch();
        needing += expected;
        ASSERT_EQ(storedMailTextNeedsRepair(text), expected) << text.toStdString();
    }
    EXPECT_GT(needing, 3000);
    EXPECT_LT(needing, 17000);
}

TEST(StoredMessageRepair, AttachmentNames)
{
    // Hex residue of quoted-printable goes when the source names nothing.
    EXPECT_EQ(sanitizeStoredAttachmentNames({"3D", " 0A ", "nota.pdf", "3d", "ABC"}, QStringLiteral("plain text")),
              QStringList({"nota.pdf", "3d", "ABC"}));

    // Names found in the source replace the stored ones.
    const QString withAttachment = QStringLiteral(
        "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b1\"\n\n"
        "--b1\nContent-Type: text/plain\n\nOi\n"
        "--b1\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"contrato.pdf\"\n"
        "Content-Transfer-Encoding: base64\n\nJVBERi0=\n--b1--\n");
    EXPECT_EQ(sanitizeStoredAttachmentNames({"3D", "velho.pdf"}, withAttachment), QStringList({"contrato.pdf"}));
}

TEST(StoredMessageRepair, MisdecodedSenderAndSubjectComeFromTheSource)
{
    // The replacement character marks octets that could not be decoded; they are gone from the
    // stored text, so only the source can give the name back.
    const QString broken = QStringLiteral("Ana Lim") + QChar(QChar::ReplacementCharacter);
    const MailMessage m = readOne(QJsonObject{{"rawBody", mimeSource},
                                              {"sender", broken},
                                              {"subject", QStringLiteral("Reuni") + QChar(QChar::ReplacementCharacter)},
                                              {"body", QStringLiteral("Texto")}});
    // The display name comes without quotes and address, and =C3=A3 in the encoded word becomes
    // "ã".
    EXPECT_EQ(m.sender, QStringLiteral("Ana Lima"));
    EXPECT_EQ(m.subject, QStringLiteral("Reunião"));

    // Without a usable source the stored text stays.
    const MailMessage kept = readOne(QJsonObject{{"rawBody", QStringLiteral("no headers")}, {"sender", broken}});
    EXPECT_EQ(kept.sender, broken);
}

TEST(StoredMessageRepair, AgoraBecomesTheSourceDateButSentMailKeepsIt)
{
    const MailMessage fetched = readOne(QJsonObject{{"rawBody", mimeSource}, {"time", "Agora"}});
    EXPECT_NE(fetched.time, QStringLiteral("Agora"));
    EXPECT_FALSE(fetched.time.isEmpty());

    // This source has no headers and thus no date to take, so the stored word stays.
    const MailMessage sent = readOne(QJsonObject{{"rawBody", QStringLiteral("Texto digitado")}, {"time", "Agora"}});
    EXPECT_EQ(sent.time, QStringLiteral("Agora"));
}

TEST(StoredMessageRepair, ProtocolFramingIsRemovedFromTheSource)
{
    // Wraps the source in an untagged FETCH line, the closing parenthesis and the tagged reply.
    // The stated size of 120 is less than the source's real length, yet the whole source must
    // survive.
    const QString framed = QStringLiteral("* 5 FETCH (UID 9 BODY[] {120}\n") + mimeSource + QStringLiteral(")\nh1 OK done");
    const MailMessage m = readOne(QJsonObject{{"rawBody", framed}, {"body", "Texto"}});
    EXPECT_EQ(m.rawBody, mimeSource.trimmed());
    // A missing rawBody falls back to the stored body.
    const MailMessage fromBody = readOne(QJsonObject{{"body", "  corpo  "}});
    EXPECT_EQ(fromBody.rawBody, QStringLiteral("corpo"));
}

TEST(StoredMessageRepair, StoredSourceIsCleanedExactlyLikeAFetchedOne)
{
    // Loading skips the full IMAP cleaning for sources that are already
    // clean; every other source must come out as the cleaning makes it.
    const QString cases[] = {
        mimeSource.trimmed(),
        QStringLiteral("* 5 FETCH (UID 9 BODY[] {120}\n") + mimeSource + QStringLiteral(")\nh1 OK done"),
        QStringLiteral("Subject: x\r\n\r\ncorpo\r\n"),
        QStringLiteral("Subject: x\n\ncorpo\n)"),
        QStringLiteral("Subject: x\n\ncorpo\n)\na003 OK FETCH completed"),
        QStringLiteral("Subject: x\n\ncorpo\n  a12 ok feito"),
        QStringLiteral("  Subject: x\n\ncorpo  "),
        QStringLiteral("Subject: x\n  body[text] {3}\ncorpo"),
        QStringLiteral("Subject: x\n\n* item de lista\ncorpo"),
        QStringLiteral("Subject: x\n\nBom dia\nHoje"),
        QStringLiteral("Subject: x\n\nlinha\u00a0\nfim\u2028"),
        QStringLiteral("A1 no estoque\nSubject: x"),
        QString(),
    };
    for (const QString &raw : cases) {
        const MailMessage m = readOne(QJsonObject{{"rawBody", raw}, {"body", "Texto"}});
        // The full cleaning supplies the expected value, so the list needs only inputs.
        // Look-alikes such as "* item de lista" and "A1 no estoque" must be treated as the
        // cleaning treats them.
        EXPECT_EQ(m.rawBody, cleanImapFetchedMessage(raw)) << raw.toStdString();
    }
}

TEST(StoredMessageRepair, ALongListComesBackRepairedInItsOrder)
{
    // Many batches: the helper threads and the reading thread (which repairs
    // batches itself when too many wait) both take part, in any order.
    StoredMessageRepairPipeline repairs;
    constexpr int count = 3000;
    for (int i = 0; i < count; ++i) {
        StoredMessageFields fields;
        fields.uid = i;
        fields.subject = QStringLiteral("Assunto %1").arg(i);
        // Odd entries leave the mailbox unset and must get INBOX, so a value taken over from a
        // neighbour would show.
        if (i % 2 == 0)
            fields.mailbox = QStringLiteral("Arquivo");
        repairs.add(std::move(fields));
    }
    // Called after the last add(); position i must hold uid i, whichever thread repaired it.
    const QList<MailMessage> messages = repairs.finish();
    ASSERT_EQ(messages.size(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(messages[i].uid, i);
        EXPECT_EQ(messages[i].subject, QStringLiteral("Assunto %1").arg(i));
        EXPECT_EQ(messages[i].mailbox, i % 2 == 0 ? QStringLiteral("Arquivo") : QStringLiteral("INBOX"));
        EXPECT_EQ(messages[i].preview, QStringLiteral("Mensagem recebida."));
    }
}
