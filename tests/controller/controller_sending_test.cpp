// Sending through the controller: the local copy in "Enviados", the
// selection, saving, failures, and accounts that change while it is sent.

#include "controller_fakes.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

// Drives the controller's send operation against a fake sender and fake storage, and checks what
// ends up in the state and in the saves. The tests prepare the harness first (stored messages, the
// scripted answer, a callback for the middle of the send), run the send to its end, then read the
// result, the recorded sends, the lists and the recorded saves. The address has capitals, so lists
// have to be looked up through accountKey and not by the raw text.
const QString ana = QStringLiteral("Ana@Example.com");
const QString bruno = QStringLiteral("bruno@example.com");

OutgoingMailDraft draftTo(const QString &recipient, QString subject = QStringLiteral("Olá"))
{
    OutgoingMailDraft draft;
    draft.recipients = {recipient};
    draft.subject = std::move(subject);
    draft.body = QStringLiteral("Segue a proposta.");
    draft.attachmentPaths = {QStringLiteral("/home/ana/proposta.pdf")};
    return draft;
}

// An unknown name yields a default MailFolder and no error, so a misspelling would surface in the
// later checks, not here.
MailFolder folderNamed(const QString &name)
{
    for (const MailFolder &folder : MailFolder::all())
        if (folder.name == name) return folder;
    return {};
}

} // namespace

TEST(SendMessage, KeepsTheLocalCopyFirstAndSelectsItWhileEnviadosIsShown)
{
    ControllerHarness h;
    h.restoreAccounts({ana}, {{accountKey(ana), {fetchedMessage(9)}}});
    h.controller->selectFolder(folderNamed(FolderNames::sent));

    // The empty braces pass an empty subject, which the copy must show as "(sem assunto)".
    const MailSendResult result = runTask(h.controller->sendMessage(draftTo(QStringLiteral("b@example.com"), {})));

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("Email enviado com sucesso."));
    ASSERT_EQ(h.sender->sends.size(), 1);
    EXPECT_EQ(h.sender->sends[0].email, ana);
    EXPECT_EQ(h.sender->sends[0].password, QStringLiteral("senha-") + ana);
    const MailboxState &s = h.state();
    ASSERT_EQ(s.messages.size(), 2);
    // The copy stands ahead of the stored UID 9 although its own UID is 0, a place that the
    // descending sort of a merge would not give it.
    const MessageRef copy = s.messages.first();
    EXPECT_EQ(s.selectedMessage, copy);
    EXPECT_EQ(copy->folder, FolderNames::sent);
    EXPECT_EQ(copy->mailbox, QStringLiteral("SENT-LOCAL"));
    // UID 0 marks a message without a server identity, so later merges neither replace it nor
    // treat two such copies as one.
    EXPECT_EQ(copy->uid, 0);
    EXPECT_EQ(copy->sender, QStringLiteral("Eu"));
    EXPECT_EQ(copy->senderEmail, ana);
    EXPECT_EQ(copy->subject, QStringLiteral("(sem assunto)"));
    EXPECT_EQ(copy->attachmentNames, QStringList{"proposta.pdf"});
    EXPECT_EQ(copy->time, QStringLiteral("Agora"));
    EXPECT_TRUE(copy->receivedAt.startsWith(QStringLiteral("2026-03-05T12:00:00")));
    ASSERT_EQ(h.storage->persisted.size(), 1);
    EXPECT_EQ(h.storage->persisted[0].messages.first().folder, FolderNames::sent);
}

TEST(SendMessage, WhileAnotherFolderIsShownTheSelectionStays)
{
    ControllerHarness h;
    h.restoreAccounts({ana}, {{accountKey(ana), {fetchedMessage(9)}}});
    const MessageRef selected = h.state().selectedMessage;
    runTask(h.controller->sendMessage(draftTo(QStringLiteral("b@example.com"))));
    EXPECT_EQ(h.state().selectedMessage, selected);
    EXPECT_EQ(h.state().messages.first()->subject, QStringLiteral("Olá"));
}

TEST(SendMessage, NothingIsKeptWhenNothingWasSent)
{
    struct Case {
        const char *name;
        bool withAccount;
        MailSendResult answer;
        QString expectedMessage;
        int expectedSends;
    };
    // The first row scripts a success, so its expected failure has to come from the controller
    // itself, before the sender is called: 0 sends.
    const Case cases[] = {
        {"no account", false, {true, QStringLiteral("Email enviado com sucesso.")},
         QStringLiteral("Adicione uma conta antes de enviar uma mensagem."), 0},
        {"server refused", true, {false, QStringLiteral("Falha ao enviar.")}, QStringLiteral("Falha ao enviar."), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        if (c.withAccount) h.restoreAccounts({ana});
        h.sender->answer = c.answer;
        const MailSendResult result = runTask(h.controller->sendMessage(draftTo(QStringLiteral("b@example.com"))));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, c.expectedMessage);
        EXPECT_EQ(h.sender->sends.size(), c.expectedSends);
        EXPECT_TRUE(h.state().messages.isEmpty());
        EXPECT_TRUE(h.storage->persisted.isEmpty());
    }
}

TEST(SendMessage, ACopySentBeforeASwitchStaysWithTheSendingAccount)
{
    ControllerHarness h;
    h.restoreAccounts({ana, bruno}, {{accountKey(bruno), {fetchedMessage(4)}}});
    // The switch happens in the middle of the send, after the sending account was chosen and
    // before the copy is filed.
    h.sender->duringSend = [&] { h.controller->switchAccount(bruno); };
    runTask(h.controller->sendMessage(draftTo(QStringLiteral("c@example.com"))));
    // A copy filed in the shown list would add a UID 0 beside Bruno's 4.
    EXPECT_EQ(uidsOf(h.state().messages), QList<qint64>{4});
    const MessageList anaList = h.state().accountMessages.value(accountKey(ana));
    ASSERT_EQ(anaList.size(), 1);
    EXPECT_EQ(anaList.first()->senderEmail, ana);
    EXPECT_EQ(h.storage->persisted.last().accountMessages.value(accountKey(ana)).size(), 1);
}
