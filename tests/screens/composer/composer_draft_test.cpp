// Drafts as stored messages: what a composer holds comes back exactly after
// the stored form was written and read again, and the row shows what the
// user typed.

#include "sending/composer_draft.h"
#include "storage/stored_message.h"

#include <gtest/gtest.h>

namespace {

// A fixed UTC time with milliseconds, so the stored text can be compared literally, down to the
// .250Z at its end.
const QDateTime savedAt(QDate(2026, 3, 5), QTime(12, 30, 15, 250), Qt::UTC);

// Writes the message to JSON and reads it back as a list of one. If reading drops the record, a
// default message is returned instead of calling first() on an empty list, and the checks of the
// caller fail rather than the process.
MailMessage throughStoredForm(const MailMessage &message)
{
    const QList<MailMessage> back = listFromJson(listToJson({message}));
    return back.isEmpty() ? MailMessage{} : back.first();
}

} // namespace

TEST(ComposerDraft, EveryFieldComesBackExactlyFromTheStoredForm)
{
    // The path is 314 characters long (10 + 300 + 4), so a stored form that wraps or cuts long
    // lines would change it.
    const QString longPath = QStringLiteral("/home/ana/") + QString(300, QLatin1Char('x')) + QStringLiteral(".pdf");
    const ComposerDraft cases[] = {
        {QStringLiteral("a@example.com; b@example.org,\n"), QStringLiteral("  Relatório de março  "),
         QStringLiteral("Olá,\n\n  segue o relatório.  \n-- \nAna\n"),
         {QStringLiteral("/tmp/um arquivo, com vírgula.pdf"), longPath, QStringLiteral("/tmp/ç ã 日本.txt")}, false,
         QString()},
        // Text the stored form would repair or clean if it were read as the
        // message's text: it comes back as typed.
        {QString(), QString(), QStringLiteral("--\n)\nBODY[TEXT] {12}\ntd { color: red }"), {}, false, QString()},
        {QStringLiteral("carla@example.com"), QStringLiteral("Re: Proposta"), QString(), {}, true,
         QStringLiteral("inbox|42")},
        // A reply to a message that was not on a server keeps being a reply.
        {QStringLiteral("x@example.com"), QStringLiteral("Re: "), QStringLiteral("\r\n\t"), {}, true, QString()},
    };
    // The cases cover edge spaces, line breaks, commas inside file names, text outside ASCII and
    // empty fields, which all have to come back character for character.
    for (const ComposerDraft &draft : cases) {
        const MailMessage stored = draftMessage(draft, QStringLiteral("eu@example.com"), savedAt);
        const MailMessage back = throughStoredForm(stored);
        EXPECT_TRUE(isDraftMessage(back));
        EXPECT_EQ(back.folder, FolderNames::drafts);
        EXPECT_EQ(back.uid, 0);
        const std::optional<ComposerDraft> restored = composerDraftFromMessage(back);
        // On failure this prints the body to show which case it was, and it ends the test, leaving
        // the later cases unchecked.
        ASSERT_TRUE(restored.has_value()) << draft.body.toStdString();
        EXPECT_EQ(restored->recipients, draft.recipients);
        EXPECT_EQ(restored->subject, draft.subject);
        EXPECT_EQ(restored->body, draft.body);
        EXPECT_EQ(restored->attachmentPaths, draft.attachmentPaths);
        // The flag is stored on its own and not derived from the key: the last case is a reply
        // with an empty key.
        EXPECT_EQ(restored->isReply, draft.isReply);
        EXPECT_EQ(restored->replyToServerKey, draft.replyToServerKey);
    }
}

TEST(ComposerDraft, TheRowShowsTheRecipientsTheSubjectAndTheStartOfTheText)
{
    const ComposerDraft full{QStringLiteral(" a@example.com ;b@example.org "), QStringLiteral(" Relatório "),
                             QStringLiteral("palavra ").repeated(30), {QStringLiteral("/tmp/nota.txt")}, false, QString()};
    const MailMessage row = throughStoredForm(draftMessage(full, QStringLiteral("eu@example.com"), savedAt));
    // The recipients are split, trimmed and joined again with a comma and a space, whatever
    // separator was typed. This affects only the row, not the draft that is restored.
    EXPECT_EQ(row.sender, QStringLiteral("a@example.com, b@example.org"));
    EXPECT_EQ(row.subject, QStringLiteral("Relatório"));
    // The text has 240 characters (30 times 8). The preview keeps the first 180, which is 22 whole
    // words and "pala", and then adds the dots.
    EXPECT_EQ(row.preview, QStringLiteral("palavra ").repeated(30).left(180) + QStringLiteral("..."));
    EXPECT_EQ(row.attachmentNames, QStringList{QStringLiteral("nota.txt")});
    EXPECT_EQ(row.receivedAt, QStringLiteral("2026-03-05T12:30:15.250Z"));

    // The recipients hold only separators and spaces, which makes no recipient at all, and the
    // subject is blank, so both fall back to their placeholder.
    const ComposerDraft bare{QStringLiteral(" ;, "), QStringLiteral("  "), QStringLiteral("texto"), {}, false, QString()};
    const MailMessage bareRow = throughStoredForm(draftMessage(bare, QString(), savedAt));
    EXPECT_EQ(bareRow.sender, QStringLiteral("(sem destinatário)"));
    EXPECT_EQ(bareRow.subject, QStringLiteral("(sem assunto)"));
}

TEST(ComposerDraft, OnlyDraftRecordsWithTheirHeadersGiveADraft)
{
    MailMessage sent;
    sent.folder = FolderNames::drafts;  // moved there by the user
    // The folder alone does not make a draft: a message the user moved among the drafts keeps its
    // own mailbox and is turned down.
    sent.mailbox = QStringLiteral("SENT-LOCAL");
    sent.rawBody = QStringLiteral("corpo");
    EXPECT_FALSE(composerDraftFromMessage(sent).has_value());

    MailMessage foreign = sent;
    foreign.mailbox = draftMailbox;
    // Now the mailbox matches, but the raw text lacks the headers that a stored draft carries, so
    // there is still nothing to restore.
    foreign.rawBody = QStringLiteral("Subject: x\n\ncorpo\n");
    EXPECT_FALSE(composerDraftFromMessage(foreign).has_value());
}
