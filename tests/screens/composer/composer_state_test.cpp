// The composer's state: reply prefill, the order of the checks before
// sending, the draft handed to the controller, picked attachments, and what
// the sheet shows (or not) after a send.

#include "harness/form_fakes.h"
#include "screens/composer/composer_state.h"

#include <gtest/gtest.h>

namespace {

const QString ana = QStringLiteral("ana@example.com");

struct ComposerFixture : ::testing::Test {
    FormHarness h;
    // Rebuilt by makeComposer, and set to null by one test in the middle of a send.
    std::unique_ptr<ComposerState> composer;
    int closeRequests = 0;

    void SetUp() override
    {
        h.restoreAccounts({ana});
        // An empty reference means a new message, not a reply.
        makeComposer({});
    }
    // Replaces the composer and connects the new one. The harness and closeRequests carry over, so
    // messages and counts from an earlier composer remain.
    void makeComposer(MessageRef replyTo)
    {
        composer = std::make_unique<ComposerState>(h.services(), std::move(replyTo));
        QObject::connect(composer.get(), &ComposerState::closeRequested, [this] { ++closeRequests; });
    }
    // The default body is not blank, so a test that gives only recipients still passes the check
    // of the body.
    void fill(QString recipients, QString body = QStringLiteral("Olá, tudo bem?"))
    {
        composer->setRecipients(recipients);
        composer->setBody(body);
    }
};

} // namespace

TEST_F(ComposerFixture, ANewMessageStartsEmpty)
{
    EXPECT_FALSE(composer->isReply());
    EXPECT_EQ(composer->title(), QStringLiteral("Nova mensagem"));
    EXPECT_EQ(composer->recipients(), QString());
    EXPECT_EQ(composer->subject(), QString());
    EXPECT_EQ(composer->sendLabel(), QStringLiteral("Enviar"));
}

TEST_F(ComposerFixture, AReplyAnswersTheSenderWithReAlwaysPrefixedAndAnEmptyBody)
{
    MailMessage original = fetchedMessage(7);
    original.senderEmail = QStringLiteral("carla@example.com");
    original.subject = QStringLiteral("Re: Proposta");
    original.body = QStringLiteral("texto anterior");
    makeComposer(makeMessageRef(original));
    EXPECT_TRUE(composer->isReply());
    EXPECT_EQ(composer->title(), QStringLiteral("Responder email"));
    EXPECT_EQ(composer->recipients(), QStringLiteral("carla@example.com"));
    // The prefix is added without looking for an existing one: "Re: Proposta" becomes "Re: Re:
    // Proposta".
    EXPECT_EQ(composer->subject(), QStringLiteral("Re: Re: Proposta"));
    EXPECT_EQ(composer->body(), QString());
}

// The checks stop at the first failure, and each case that breaks two rules shows which of them is
// looked at first.
TEST_F(ComposerFixture, ChecksRecipientsThenEachAddressThenTheBodyInThatOrder)
{
    const struct {
        const char *recipients;
        const char *body;
        const char *error;
    } cases[] = {
        {"", "texto", "Informe pelo menos um destinatário."},
        {" ,;\n , ", "texto", "Informe pelo menos um destinatário."},
        // Recipients come before the body.
        {"", "  \n ", "Informe pelo menos um destinatário."},
        {"Ana <ana@example.com>", "texto", "Endereço de email inválido: Ana <ana@example.com>"},
        {"ana@example", "texto", "Endereço de email inválido: ana@example"},
        {"ok@example.com, primeiro@x; segundo@y", "texto", "Endereço de email inválido: primeiro@x"},
        // Every address is checked before the body.
        {"ruim", " \n\t ", "Endereço de email inválido: ruim"},
        {"ok@example.com", " \n\t ", "Escreva uma mensagem antes de enviar."},
    };
    // All cases run on the same composer, so each error has to replace the previous one.
    for (const auto &c : cases) {
        fill(QString::fromUtf8(c.recipients), QString::fromUtf8(c.body));
        composer->send();
        EXPECT_EQ(composer->errorText(), QString::fromUtf8(c.error)) << c.recipients;
        EXPECT_FALSE(composer->sending());
    }
    // No case gets past the checks, so the sender is never reached.
    EXPECT_TRUE(h.sender->sends.isEmpty());
}

TEST_F(ComposerFixture, SendsTheParsedTrimmedDraftAndClosesWithTheResultsMessage)
{
    // The line break and the comma at the end leave only empty parts, which are dropped, so two
    // recipients remain.
    fill(QStringLiteral("a@example.com; b@example.com\n,"), QStringLiteral("  Corpo  \n"));
    composer->setSubject(QStringLiteral("  Assunto "));
    composer->addAttachments({QStringLiteral("/tmp/um.pdf"), QStringLiteral("/tmp/dois.png")});
    // The fake runs this inside the send, before it gives its result, so the composer is observed
    // while it is still sending.
    h.sender->duringSend = [&] {
        EXPECT_TRUE(composer->sending());
        EXPECT_EQ(composer->sendLabel(), QStringLiteral("Enviando..."));
        // A second send that got through would show as a second entry in the list asserted below.
        composer->send();  // ignored while sending
        // If this were not ignored, um.pdf would be missing from the paths checked below.
        composer->removeAttachment(0);  // no removal while sending
    };
    composer->send();

    ASSERT_EQ(h.sender->sends.size(), 1);
    const OutgoingMailDraft &draft = h.sender->sends[0].draft;
    EXPECT_EQ(draft.recipients, (QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com")}));
    EXPECT_EQ(draft.subject, QStringLiteral("Assunto"));
    // Subject and body are trimmed at both ends for the outgoing draft.
    EXPECT_EQ(draft.body, QStringLiteral("Corpo"));
    EXPECT_EQ(draft.attachmentPaths, (QStringList{QStringLiteral("/tmp/um.pdf"), QStringLiteral("/tmp/dois.png")}));
    EXPECT_EQ(h.sender->sends[0].email, ana);

    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(h.screen.snackTexts(), QStringList{QStringLiteral("Email enviado com sucesso.")});
    EXPECT_EQ(h.state().messages.first()->folder, FolderNames::sent);
}

TEST_F(ComposerFixture, AFailedSendKeepsEverythingAndEnablesTheControlsAgain)
{
    // The checks pass and the failure comes from the sender, whose message is shown as it is.
    h.sender->answer = {false, QStringLiteral("Não foi possível conectar ao servidor de envio.")};
    fill(QStringLiteral("a@example.com"), QStringLiteral("Corpo"));
    composer->setSubject(QStringLiteral("Assunto"));
    composer->addAttachments({QStringLiteral("/tmp/um.pdf")});
    composer->send();
    EXPECT_EQ(composer->errorText(), QStringLiteral("Não foi possível conectar ao servidor de envio."));
    EXPECT_FALSE(composer->sending());
    EXPECT_EQ(composer->recipients(), QStringLiteral("a@example.com"));
    EXPECT_EQ(composer->subject(), QStringLiteral("Assunto"));
    EXPECT_EQ(composer->body(), QStringLiteral("Corpo"));
    EXPECT_EQ(composer->attachmentPaths(), QStringList{QStringLiteral("/tmp/um.pdf")});
    // An error must neither close the sheet nor show a snack; the text stays inside the composer.
    EXPECT_EQ(closeRequests, 0);
    EXPECT_TRUE(h.screen.snacks.isEmpty());
}

TEST_F(ComposerFixture, WithoutAnAccountNothingIsSentAndTheSheetStays)
{
    // A second harness is needed because SetUp has already restored an account in the shared one.
    FormHarness empty;
    empty.restoreAccounts({});
    ComposerState lonely(empty.services(), {});
    lonely.setRecipients(QStringLiteral("a@example.com"));
    lonely.setBody(QStringLiteral("Corpo"));
    lonely.send();
    // Recipients and body are valid, so the missing account is the only thing that can stop this
    // send.
    EXPECT_EQ(lonely.errorText(), QStringLiteral("Adicione uma conta antes de enviar uma mensagem."));
    EXPECT_FALSE(lonely.sending());
    EXPECT_TRUE(empty.sender->sends.isEmpty());
}

TEST_F(ComposerFixture, ASheetDismissedDuringTheSendShowsNothingButTheCopyIsKept)
{
    fill(QStringLiteral("a@example.com"));
    // Tells the composer that its sheet is gone while the send is still running.
    h.sender->duringSend = [&] { composer->sheetClosed(); };
    composer->send();
    EXPECT_TRUE(h.screen.snacks.isEmpty());
    // The sheet has closed already, so the successful result must not ask for it to close again.
    EXPECT_EQ(closeRequests, 0);
    // Storing the copy does not depend on the sheet: the message was sent, so it must still be
    // kept and saved.
    EXPECT_EQ(h.state().messages.first()->folder, FolderNames::sent);
    EXPECT_FALSE(h.storage->persisted.isEmpty());

    // Also when the sheet's state is gone altogether.
    makeComposer({});
    fill(QStringLiteral("a@example.com"));
    // Destroys the composer in the middle of its own send. What runs after the sender's answer
    // must therefore not touch the composer without first making sure that it still exists.
    h.sender->duringSend = [&] { composer.reset(); };
    composer->send();
    EXPECT_TRUE(h.screen.snacks.isEmpty());
    // One copy for each of the two sends in this test.
    EXPECT_EQ(h.state().messages.size(), 2);
}

TEST_F(ComposerFixture, PickedFilesAreAddedInOrderOnceAndCanBeRemoved)
{
    // One entry per call of selectAttachments: two files, then three of which one is already
    // attached, then a cancelled pick.
    h.picker->fileAnswers = {
        {QStringLiteral("/docs/a.pdf"), QStringLiteral("/docs/b.txt")},
        {QStringLiteral("/docs/b.txt"), QStringLiteral("/outra/a.pdf"), QStringLiteral("/docs/c.txt")},
        {},  // cancelled
    };
    composer->selectAttachments();
    composer->selectAttachments();
    composer->selectAttachments();
    EXPECT_EQ(h.picker->fileLabels, (QStringList{QStringLiteral("Anexar"), QStringLiteral("Anexar"), QStringLiteral("Anexar")}));
    // Duplicates are recognised by the full path: /docs/b.txt is added once, while the two files
    // named a.pdf come from different folders and both stay.
    EXPECT_EQ(composer->attachmentPaths(), (QStringList{QStringLiteral("/docs/a.pdf"), QStringLiteral("/docs/b.txt"),
                                                       QStringLiteral("/outra/a.pdf"), QStringLiteral("/docs/c.txt")}));
    EXPECT_EQ(composer->attachmentNames(),
              (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.txt"), QStringLiteral("a.pdf"), QStringLiteral("c.txt")}));
    // Index 1 is b.txt. Removal goes by position, since names can occur twice.
    composer->removeAttachment(1);
    EXPECT_EQ(composer->attachmentNames(),
              (QStringList{QStringLiteral("a.pdf"), QStringLiteral("a.pdf"), QStringLiteral("c.txt")}));

    // A picker answered after the sheet closed adds nothing.
    h.picker->fileAnswers = {{QStringLiteral("/docs/c.pdf")}};
    // The sheet closes while the picker is open, so its answer arrives too late and the three
    // remaining attachments stay as they are.
    h.picker->duringPick = [&] { composer->sheetClosed(); };
    composer->selectAttachments();
    EXPECT_EQ(composer->attachmentPaths().size(), 3);
}
