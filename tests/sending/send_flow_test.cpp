// The controller's send flow with a fake sender, and the pieces it is made of.
#include "sending/send_flow.h"

#include "support/qt_gtest_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

// Answers each call at once with the preset result and keeps the last arguments of a send, so a
// test can check what the flow passed on. Only send raises the counter; a credential check leaves
// the counter and the records alone.
class FakeSender : public MailSender {
public:
    MailSendResult answer{true, QStringLiteral("Email enviado com sucesso.")};
    int sends = 0;
    OutgoingMailDraft draft;
    QString email;
    QString password;
    TavriAccountSettings settings;

    QCoro::Task<MailSendResult> send(OutgoingMailDraft d, QString e, QString p, TavriAccountSettings s) override
    {
        ++sends;
        draft = d;
        email = e;
        password = p;
        settings = s;
        co_return answer;
    }
    QCoro::Task<MailSendResult> checkCredentials(QString, QString, TavriAccountSettings) override
    {
        co_return answer;
    }
};

// 07:08 at -03:00 is 10:08 UTC, and the quarter second shows whether milliseconds survive: copies
// stamped with this moment must read 10:08:09.250Z.
const QDateTime sendingMoment = QDateTime::fromString(QStringLiteral("2026-05-06T07:08:09.250-03:00"), Qt::ISODateWithMs);

TEST(ParseRecipientAddresses, splitsAtCommasSemicolonsAndLineFeeds)
{
    struct Case {
        QString text;
        QStringList recipients;
    };
    const Case cases[] = {
        {QStringLiteral("ana@x.org; bia@y.org\n,"), {QStringLiteral("ana@x.org"), QStringLiteral("bia@y.org")}},
        {QStringLiteral(" ,; \n ;"), {}},
        {QStringLiteral("a@x.org,a@x.org"), {QStringLiteral("a@x.org"), QStringLiteral("a@x.org")}},
        {QStringLiteral("Ana <ana@x.org>"), {QStringLiteral("Ana <ana@x.org>")}},
        {QStringLiteral("c@x.org\r\nd@y.org"), {QStringLiteral("c@x.org"), QStringLiteral("d@y.org")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseRecipientAddresses(c.text), c.recipients) << c.text.toStdString();
}

TEST(SentMessageCopy, holdsWhatWasSentInTheSentFolder)
{
    // The three paths cover slashes, backslashes and a trailing slash; the last has to give "tmp"
    // rather than an empty name.
    const OutgoingMailDraft draft{{QStringLiteral("ana@x.org")}, QStringLiteral("Proposta"),
                                  QStringLiteral("Segue a proposta."),
                                  {QStringLiteral("/home/eu/proposta.pdf"), QStringLiteral("C:\\dados\\planilha.xlsx"),
                                   QStringLiteral("/tmp/")}};
    const MailMessage copy = sentMessageCopy(draft, QStringLiteral("Eu@Tavri.test"), sendingMoment);
    EXPECT_EQ(copy.folder, QStringLiteral("Enviados"));
    EXPECT_EQ(copy.mailbox, QStringLiteral("SENT-LOCAL"));
    EXPECT_EQ(copy.uid, 0);
    // The sender name is the part of the address before the at sign, with its case kept.
    EXPECT_EQ(copy.sender, QStringLiteral("Eu"));
    EXPECT_EQ(copy.senderEmail, QStringLiteral("Eu@Tavri.test"));
    EXPECT_EQ(copy.subject, QStringLiteral("Proposta"));
    EXPECT_EQ(copy.preview, QStringLiteral("Segue a proposta."));
    EXPECT_EQ(copy.body, QStringLiteral("Segue a proposta."));
    EXPECT_EQ(copy.rawBody, QStringLiteral("Segue a proposta."));
    EXPECT_EQ(copy.htmlBody, QString());
    EXPECT_EQ(copy.attachmentNames,
              (QStringList{QStringLiteral("proposta.pdf"), QStringLiteral("planilha.xlsx"), QStringLiteral("tmp")}));
    EXPECT_EQ(copy.time, QStringLiteral("Agora"));
    EXPECT_EQ(copy.receivedAt, QStringLiteral("2026-05-06T10:08:09.250Z"));
    EXPECT_FALSE(copy.unread);
}

TEST(SentMessageCopy, subjectAndPreviewEdges)
{
    // A subject of blanks counts as empty, and a body of exactly 180 characters is the longest one
    // shown whole, so no dots are added.
    OutgoingMailDraft draft{{QStringLiteral("ana@x.org")}, QStringLiteral("   "), QString(180, QLatin1Char('a')), {}};
    MailMessage copy = sentMessageCopy(draft, QStringLiteral("eu@x.org"), sendingMoment);
    EXPECT_EQ(copy.subject, QStringLiteral("(sem assunto)"));
    EXPECT_EQ(copy.preview, draft.body);

    // One more than the limit: 180 characters stay and three dots follow, making 183.
    draft.body = QString(181, QLatin1Char('b'));
    copy = sentMessageCopy(draft, QStringLiteral("eu@x.org"), sendingMoment);
    EXPECT_EQ(copy.preview, QString(180, QLatin1Char('b')) + QStringLiteral("..."));

    // A cut through an emoji would leave half a character behind.
    draft.body = QString(179, QLatin1Char('c')) + QStringLiteral("😀😀");
    // The first emoji takes the 180th and 181st UTF-16 units, so a plain cut after 180 would keep
    // only its high surrogate. The cut has to move back to 179.
    copy = sentMessageCopy(draft, QStringLiteral("eu@x.org"), sendingMoment);
    EXPECT_EQ(copy.preview, QString(179, QLatin1Char('c')) + QStringLiteral("..."));
}

TEST(SendFlow, withoutAccountOrPasswordNothingIsSent)
{
    struct Case {
        const char *what;
        std::optional<QString> account;
        std::optional<QString> password;
    };
    // An empty password is treated like a missing one. The recipient is valid in each case, so
    // only the account data can stop the send.
    const Case cases[] = {
        {"no account", std::nullopt, QStringLiteral("x")},
        {"no password", QStringLiteral("eu@x.org"), std::nullopt},
        {"empty password", QStringLiteral("eu@x.org"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto sender = std::make_shared<FakeSender>();
        const SendFlowOutcome outcome = runTask(sendDraftWithActiveAccount(
            sender, OutgoingMailDraft{{QStringLiteral("ana@x.org")}, {}, QStringLiteral("b"), {}}, c.account,
            c.password, TavriAccountSettings{}));
        EXPECT_FALSE(outcome.result.success);
        EXPECT_EQ(outcome.result.message, QStringLiteral("Adicione uma conta antes de enviar uma mensagem."));
        EXPECT_FALSE(outcome.sentCopy.has_value());
        // The flow has to stop before the sender is called, not just turn its successful answer
        // into a failure.
        EXPECT_EQ(sender->sends, 0);
    }
}

TEST(SendFlow, successSendsWithTheActiveAccountAndStampsTheCopyOnce)
{
    auto sender = std::make_shared<FakeSender>();
    TavriAccountSettings settings;
    settings.smtpHost = QStringLiteral("smtp.x.org");
    settings.smtpPort = 587;
    settings.smtpUseSsl = false;
    // The empty subject lets the test see the placeholder appear in the copy.
    const OutgoingMailDraft draft{{QStringLiteral("ana@x.org")}, QStringLiteral(""), QStringLiteral("Oi"),
                                  {QStringLiteral("/a/b.txt")}};
    // The counting clock shows that the time is read once per successful send; a second read could
    // give one copy two different times.
    int clockReads = 0;
    const SendFlowOutcome outcome = runTask(sendDraftWithActiveAccount(
        sender, draft, QStringLiteral("Eu@X.org"), QStringLiteral("s3nha"), settings, [&] {
            ++clockReads;
            return sendingMoment;
        }));

    EXPECT_TRUE(outcome.result.success);
    EXPECT_EQ(outcome.result.message, QStringLiteral("Email enviado com sucesso."));
    EXPECT_EQ(sender->sends, 1);
    EXPECT_EQ(sender->email, QStringLiteral("Eu@X.org"));
    EXPECT_EQ(sender->password, QStringLiteral("s3nha"));
    EXPECT_EQ(sender->settings, settings);
    EXPECT_EQ(sender->draft.attachmentPaths, draft.attachmentPaths);
    ASSERT_TRUE(outcome.sentCopy.has_value());
    EXPECT_EQ(outcome.sentCopy->subject, QStringLiteral("(sem assunto)"));
    EXPECT_EQ(outcome.sentCopy->senderEmail, QStringLiteral("Eu@X.org"));
    EXPECT_EQ(outcome.sentCopy->attachmentNames, QStringList{QStringLiteral("b.txt")});
    EXPECT_EQ(outcome.sentCopy->receivedAt, QStringLiteral("2026-05-06T10:08:09.250Z"));
    EXPECT_EQ(clockReads, 1);
}

TEST(SendFlow, aFailedSendIsPassedOnWithoutCopy)
{
    auto sender = std::make_shared<FakeSender>();
    sender->answer = {false, QStringLiteral("O servidor recusou o envio ou as credenciais SMTP.")};
    // The clock is passed in to show that it stays unread: without success there is no copy to
    // stamp.
    int clockReads = 0;
    const SendFlowOutcome outcome = runTask(sendDraftWithActiveAccount(
        sender, OutgoingMailDraft{{QStringLiteral("ana@x.org")}, {}, QStringLiteral("b"), {}},
        QStringLiteral("eu@x.org"), QStringLiteral("p"), TavriAccountSettings{}, [&] {
            ++clockReads;
            return sendingMoment;
        }));
    EXPECT_FALSE(outcome.result.success);
    // The sender's text reaches the outcome unchanged, so the specific reason is not replaced by a
    // general one.
    EXPECT_EQ(outcome.result.message, QStringLiteral("O servidor recusou o envio ou as credenciais SMTP."));
    EXPECT_FALSE(outcome.sentCopy.has_value());
    EXPECT_EQ(clockReads, 0);
}

} // namespace
