// Message details on demand: hydrating stored messages, fetching a cut
// message whole once, and the three-entry details cache.

#include "controller/message_hydration.h"
#include "controller_fakes.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

// Builds mail sources in memory, gives them to a controller over the scripted server, and checks
// where the opened details come from: the stored source, the details cache or a new fetch. A test
// opens a message through the harness, then looks at the returned details, the recorded fetch
// calls and the cache in the controller state. The fetch count matters because a cached message
// and a refetched one look alike in the result. The harness constructor installs a default fetch
// answer, so a test that scripts another one does so after building it.
const QString ana = QStringLiteral("ana@example.com");
const QString bruno = QStringLiteral("bruno@example.com");

// The attachment lines give the source its length. One is 80 base64 characters plus a newline and
// decodes to 60 bytes, so 1000 lines add 81,000 characters and 60,000 decoded bytes. With closed
// false the final boundary is missing.
QString multipartSource(qint64 uid, int attachmentLines, bool closed)
{
    QString source = QStringLiteral(
        "From: Remetente <r@example.com>\n"
        "Subject: Mensagem %1\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"limite\"\n"
        "\n"
        "--limite\n"
        "Content-Type: text/plain; charset=utf-8\n"
        "\n"
        "Segue o relatório em anexo.\n"
        "--limite\n"
        "Content-Type: text/plain; name=\"nota.txt\"\n"
        "Content-Disposition: attachment; filename=\"nota.txt\"\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "b2zDoQ==\n"
        "--limite\n"
        "Content-Type: application/pdf; name=\"relatorio.pdf\"\n"
        "Content-Disposition: attachment; filename=\"relatorio.pdf\"\n"
        "Content-Transfer-Encoding: base64\n"
        "\n").arg(uid);
    for (int i = 0; i < attachmentLines; ++i)
        source += QStringLiteral("JVBERi0xLjQKJcOkw7zDtsOfCjIgMCBvYmoKPDwvTGVuZ3RoIDMgMCBSL0ZpbHRlci9GbGF0ZURlY29k\n");
    if (closed) source += QStringLiteral("--limite--\n");
    return source;
}

// A message whose stored source was cut at 32,000 octets, before its closing
// boundary, and the whole message as the server has it.
MailMessage cutMessage(qint64 uid)
{
    MailMessage message = fetchedMessage(uid);
    // The first 32,000 characters end inside the PDF part, so the text and nota.txt survive whole
    // while the last attachment breaks off.
    message.rawBody = multipartSource(uid, 1000, true).left(32000);
    message.attachmentNames = {QStringLiteral("relatorio.pdf")};
    return message;
}

MailMessage wholeMessage(qint64 uid)
{
    MailMessage message = fetchedMessage(uid);
    message.rawBody = multipartSource(uid, 1000, true);
    // This HTML has no counterpart in rawBody, so finding it in a result shows that the server's
    // own field was kept.
    message.htmlBody = QStringLiteral("<p>do servidor</p>");
    return message;
}

struct DetailsHarness : ControllerHarness {
    DetailsHarness()
    {
        restoreAccounts({ana});
        // Without this callback the fake answers a fetch with a failure.
        server->fetchAnswer = [](const FakeMailServer::FetchCall &call) {
            return FakeMailServer::successfulPage({wholeMessage(call.uid)});
        };
    }
    MailMessageDetails open(const MailMessage &message)
    {
        // Runs the controller's coroutine to its end, so recorded calls and the cache can be
        // checked as soon as this returns.
        return runTask(controller->loadMessageDetails(message));
    }
};

} // namespace

TEST(MailPreviewText, CutsAfter180Characters)
{
    // The limit itself passes unchanged. At 181 characters the first 180 are kept and three dots
    // follow, 183 in all.
    EXPECT_EQ(mailPreviewText(QString(180, QLatin1Char('a'))), QString(180, QLatin1Char('a')));
    EXPECT_EQ(mailPreviewText(QString(181, QLatin1Char('a'))), QString(180, QLatin1Char('a')) + "...");
}

TEST(LoadMessageDetails, ACompleteStoredSourceNeedsNoServer)
{
    DetailsHarness h;
    MailMessage stored = fetchedMessage(5);
    stored.rawBody = multipartSource(5, 3, true);
    const MailMessageDetails details = h.open(stored);
    EXPECT_TRUE(h.server->fetchCalls.isEmpty());
    EXPECT_EQ(details.message.uid, 5);
    EXPECT_EQ(details.message.folder, stored.folder);
    // The source has three parts, but the leading text part must not be listed as an attachment.
    ASSERT_EQ(details.attachments.size(), 2);
    EXPECT_EQ(details.attachments[0].fileName, QStringLiteral("nota.txt"));
    EXPECT_EQ(details.attachments[1].fileName, QStringLiteral("relatorio.pdf"));
    // Details built from the stored source alone leave no cache entry, since they cost no fetch.
    EXPECT_EQ(h.state().messageDetails.size(), 0);
}

TEST(LoadMessageDetails, ASentMessageGivesItsOwnTextWithoutServerOrCache)
{
    DetailsHarness h;
    MailMessage sent = sentCopy(QStringLiteral("oi"));
    sent.body = sent.rawBody = QString(40000, QLatin1Char('x'));  // long, but there is no server copy
    const MailMessageDetails details = h.open(sent);
    EXPECT_TRUE(h.server->fetchCalls.isEmpty());
    EXPECT_EQ(details.message.body, sent.body);
    EXPECT_TRUE(details.attachments.isEmpty());
    EXPECT_EQ(h.state().messageDetails.size(), 0);
}

TEST(LoadMessageDetails, ACutMessageIsFetchedWholeOnceAndThenServedFromTheCache)
{
    DetailsHarness h;
    const MailMessage stored = cutMessage(7);

    const MailMessageDetails first = h.open(stored);
    ASSERT_EQ(h.server->fetchCalls.size(), 1);
    EXPECT_EQ(h.server->fetchCalls[0].uid, 7);
    EXPECT_EQ(h.server->fetchCalls[0].mailbox, QStringLiteral("INBOX"));
    EXPECT_EQ(h.server->fetchCalls[0].password, QStringLiteral("senha-") + ana);
    EXPECT_EQ(first.message.rawBody, wholeMessage(7).rawBody);
    EXPECT_EQ(first.message.htmlBody, QStringLiteral("<p>do servidor</p>"));  // not hydrated again
    ASSERT_EQ(first.attachments.size(), 2);
    // The whole PDF decodes to 60,000 bytes, while 32,000 base64 characters could hold at most
    // 24,000, so the size proves that the bytes came from the fetched source.
    EXPECT_GT(first.attachments[1].bytes.size(), 50000);

    const MailMessageDetails again = h.open(stored);
    EXPECT_EQ(h.server->fetchCalls.size(), 1);
    EXPECT_EQ(again.message.rawBody, first.message.rawBody);
    // loadFullMessage() must find the same cache entry, which is why the fetch count below stays
    // at one.
    const std::optional<MailMessage> full = runTask(h.controller->loadFullMessage(stored));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->rawBody, first.message.rawBody);
    EXPECT_EQ(h.server->fetchCalls.size(), 1);
    // The stored copy in the list is left as it was.
    EXPECT_EQ(stored.rawBody.size(), 32000);
}

TEST(LoadMessageDetails, TheCacheKeepsTheLastThreeMessages)
{
    DetailsHarness h;
    for (qint64 uid = 1; uid <= 4; ++uid) h.open(cutMessage(uid));
    // A key is the lower-cased mailbox, a bar and the UID. The fourth message has pushed out the
    // first.
    EXPECT_EQ(h.state().messageDetails.keys(), (QStringList{"inbox|2", "inbox|3", "inbox|4"}));
    h.open(cutMessage(1));
    // Four fetches from the loop plus one for the dropped message 1. Message 4 outlives that
    // insertion, so opening it next adds none.
    EXPECT_EQ(h.server->fetchCalls.size(), 5);
    h.open(cutMessage(4));
    EXPECT_EQ(h.server->fetchCalls.size(), 5);
}

TEST(LoadMessageDetails, FallsBackToTheStoredMessageWhenTheWholeOneCannotBeHad)
{
    struct Case {
        const char *name;
        bool withPassword;
        bool serverFails;
        int expectedFetches;
    };
    const Case cases[] = {{"no password", false, false, 0}, {"server failure", true, true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DetailsHarness h;
        if (!c.withPassword) h.restoreAccounts({ana}, {}, std::nullopt, false);
        // An empty function makes the fake return its failure result.
        if (c.serverFails) h.server->fetchAnswer = {};
        const MailMessage stored = cutMessage(9);
        const MailMessageDetails details = h.open(stored);
        EXPECT_EQ(h.server->fetchCalls.size(), c.expectedFetches);
        EXPECT_EQ(details.message.rawBody.size(), 32000);
        EXPECT_EQ(details.message.subject, stored.subject);
        // Caching the fallback would keep the cut text in place of the whole message. The next
        // open has to ask again, so the failing case goes from one fetch to two.
        EXPECT_EQ(h.state().messageDetails.size(), 0);
        // The attachments of the stored part are still offered (the cut one
        // only as far as it decodes).
        ASSERT_GE(details.attachments.size(), 1);
        EXPECT_EQ(details.attachments[0].fileName, QStringLiteral("nota.txt"));
        h.open(stored);
        EXPECT_EQ(h.server->fetchCalls.size(), 2 * c.expectedFetches);  // tried again
    }
}

TEST(LoadMessageDetails, AWholeMessageArrivingAfterASwitchIsNotCachedForTheNewAccount)
{
    DetailsHarness h;
    h.restoreAccounts({ana, bruno});
    // The switch runs inside the fetch, after the request for the old account was recorded and
    // before its answer returns.
    h.server->fetchAnswer = [&](const FakeMailServer::FetchCall &call) {
        h.controller->switchAccount(bruno);
        return FakeMailServer::successfulPage({wholeMessage(call.uid)});
    };
    const MailMessageDetails details = h.open(cutMessage(3));
    EXPECT_EQ(details.message.rawBody, wholeMessage(3).rawBody);  // the reader still gets it
    // Keys hold mailbox and UID but no account, so an entry kept here could be taken for a message
    // of the new account.
    EXPECT_EQ(h.state().messageDetails.size(), 0);
}

TEST(LoadMessageDetails, AnAccountSwitchEmptiesTheCache)
{
    DetailsHarness h;
    h.restoreAccounts({ana, bruno});
    h.open(cutMessage(3));
    // Shows that there was an entry to lose, without which the check after the switch would prove
    // nothing.
    EXPECT_EQ(h.state().messageDetails.size(), 1);
    h.controller->switchAccount(bruno);
    EXPECT_EQ(h.state().messageDetails.size(), 0);
}
