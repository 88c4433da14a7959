// The composer's state: reply prefill, the order of the checks before
// sending, the draft handed to the controller, picked attachments, and what
// the sheet shows (or not) after a send.

#include "harness/form_fakes.h"
#include "screens/composer/composer_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString ana = QStringLiteral("ana@example.com");

struct ComposerFixture : ::testing::Test {
    FormHarness h;
    std::unique_ptr<ComposerState> composer;
    int closeRequests = 0;
    QTemporaryDir files;

    void SetUp() override
    {
        h.restoreAccounts({ana});
        makeComposer({});
    }
    void makeComposer(MessageRef replyTo)
    {
        composer = std::make_unique<ComposerState>(h.services(), std::move(replyTo));
        QObject::connect(composer.get(), &ComposerState::closeRequested, [this] { ++closeRequests; });
    }
    void fill(QString recipients, QString body = QStringLiteral("Olá, tudo bem?"))
    {
        composer->setRecipients(recipients);
        composer->setBody(body);
    }
    // An attachable file that exists (sending refuses missing ones).
    QString existingFile(const QString &name)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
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
    EXPECT_EQ(composer->subject(), QStringLiteral("Re: Re: Proposta"));
    EXPECT_EQ(composer->body(), QString());
}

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
    for (const auto &c : cases) {
        fill(QString::fromUtf8(c.recipients), QString::fromUtf8(c.body));
        composer->send();
        EXPECT_EQ(composer->errorText(), QString::fromUtf8(c.error)) << c.recipients;
        EXPECT_FALSE(composer->sending());
    }
    EXPECT_TRUE(h.sender->sends.isEmpty());
}

TEST_F(ComposerFixture, SendsTheParsedTrimmedDraftAndClosesWithTheResultsMessage)
{
    fill(QStringLiteral("a@example.com; b@example.com\n,"), QStringLiteral("  Corpo  \n"));
    composer->setSubject(QStringLiteral("  Assunto "));
    const QString um = existingFile(QStringLiteral("um.pdf"));
    const QString dois = existingFile(QStringLiteral("dois.png"));
    composer->addAttachments({um, dois});
    h.sender->duringSend = [&] {
        EXPECT_TRUE(composer->sending());
        EXPECT_EQ(composer->sendLabel(), QStringLiteral("Enviando..."));
        composer->send();  // ignored while sending
        composer->removeAttachment(0);  // no removal while sending
    };
    composer->send();

    ASSERT_EQ(h.sender->sends.size(), 1);
    const OutgoingMailDraft &draft = h.sender->sends[0].draft;
    EXPECT_EQ(draft.recipients, (QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com")}));
    EXPECT_EQ(draft.subject, QStringLiteral("Assunto"));
    EXPECT_EQ(draft.body, QStringLiteral("Corpo"));
    EXPECT_EQ(draft.attachmentPaths, (QStringList{um, dois}));
    EXPECT_EQ(h.sender->sends[0].email, ana);

    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(h.screen.snackTexts(), QStringList{QStringLiteral("Email enviado com sucesso.")});
    EXPECT_EQ(h.state().messages.first()->folder, FolderNames::sent);
}

TEST_F(ComposerFixture, AFailedSendKeepsEverythingAndEnablesTheControlsAgain)
{
    h.sender->answer = {false, QStringLiteral("Não foi possível conectar ao servidor de envio.")};
    fill(QStringLiteral("a@example.com"), QStringLiteral("Corpo"));
    composer->setSubject(QStringLiteral("Assunto"));
    const QString um = existingFile(QStringLiteral("um.pdf"));
    composer->addAttachments({um});
    composer->send();
    EXPECT_EQ(composer->errorText(), QStringLiteral("Não foi possível conectar ao servidor de envio."));
    EXPECT_FALSE(composer->sending());
    EXPECT_EQ(composer->recipients(), QStringLiteral("a@example.com"));
    EXPECT_EQ(composer->subject(), QStringLiteral("Assunto"));
    EXPECT_EQ(composer->body(), QStringLiteral("Corpo"));
    EXPECT_EQ(composer->attachmentPaths(), QStringList{um});
    EXPECT_EQ(closeRequests, 0);
    EXPECT_TRUE(h.screen.snacks.isEmpty());
}

TEST_F(ComposerFixture, WithoutAnAccountNothingIsSentAndTheSheetStays)
{
    FormHarness empty;
    empty.restoreAccounts({});
    ComposerState lonely(empty.services(), {});
    lonely.setRecipients(QStringLiteral("a@example.com"));
    lonely.setBody(QStringLiteral("Corpo"));
    lonely.send();
    EXPECT_EQ(lonely.errorText(), QStringLiteral("Adicione uma conta antes de enviar uma mensagem."));
    EXPECT_FALSE(lonely.sending());
    EXPECT_TRUE(empty.sender->sends.isEmpty());
}

TEST_F(ComposerFixture, ASheetDismissedDuringTheSendShowsNothingButTheCopyIsKept)
{
    fill(QStringLiteral("a@example.com"));
    h.sender->duringSend = [&] { composer->sheetClosed(); };
    composer->send();
    EXPECT_TRUE(h.screen.snacks.isEmpty());
    EXPECT_EQ(closeRequests, 0);
    EXPECT_EQ(h.state().messages.first()->folder, FolderNames::sent);
    EXPECT_FALSE(h.storage->persisted.isEmpty());

    // Also when the sheet's state is gone altogether.
    makeComposer({});
    fill(QStringLiteral("a@example.com"));
    h.sender->duringSend = [&] { composer.reset(); };
    composer->send();
    EXPECT_TRUE(h.screen.snacks.isEmpty());
    EXPECT_EQ(h.state().messages.size(), 2);
}

TEST_F(ComposerFixture, PickedFilesAreAddedInOrderOnceAndCanBeRemoved)
{
    h.picker->fileAnswers = {
        {QStringLiteral("/docs/a.pdf"), QStringLiteral("/docs/b.txt")},
        {QStringLiteral("/docs/b.txt"), QStringLiteral("/outra/a.pdf"), QStringLiteral("/docs/c.txt")},
        {},  // cancelled
    };
    composer->selectAttachments();
    composer->selectAttachments();
    composer->selectAttachments();
    EXPECT_EQ(h.picker->fileLabels, (QStringList{QStringLiteral("Anexar"), QStringLiteral("Anexar"), QStringLiteral("Anexar")}));
    EXPECT_EQ(composer->attachmentPaths(), (QStringList{QStringLiteral("/docs/a.pdf"), QStringLiteral("/docs/b.txt"),
                                                       QStringLiteral("/outra/a.pdf"), QStringLiteral("/docs/c.txt")}));
    EXPECT_EQ(composer->attachmentNames(),
              (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.txt"), QStringLiteral("a.pdf"), QStringLiteral("c.txt")}));
    composer->removeAttachment(1);
    EXPECT_EQ(composer->attachmentNames(),
              (QStringList{QStringLiteral("a.pdf"), QStringLiteral("a.pdf"), QStringLiteral("c.txt")}));

    // A picker answered after the sheet closed adds nothing.
    h.picker->fileAnswers = {{QStringLiteral("/docs/c.pdf")}};
    h.picker->duringPick = [&] { composer->sheetClosed(); };
    composer->selectAttachments();
    EXPECT_EQ(composer->attachmentPaths().size(), 3);
}

// Drafts: what the composer holds is kept in "Rascunhos" and comes back.

namespace {

MessageList draftsOf(const FormHarness &h)
{
    MessageList drafts;
    for (const MessageRef &m : h.state().messages)
        if (m->folder == FolderNames::drafts) drafts.append(m);
    return drafts;
}

bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST_F(ComposerFixture, TypingKeepsADraftAMomentAfterTheLastChangeAndItReopensWhole)
{
    FormServices services = h.services();
    services.draftSaveDelay = std::chrono::milliseconds(50);
    composer = std::make_unique<ComposerState>(services, MessageRef{});
    composer->setRecipients(QStringLiteral("bia@example.com, "));
    composer->setSubject(QStringLiteral("Reunião "));
    composer->setBody(QStringLiteral("Primeira linha\n\n  segunda  "));
    composer->addAttachments({QStringLiteral("/tmp/ata.pdf")});
    EXPECT_TRUE(draftsOf(h).isEmpty());  // not while typing
    ASSERT_TRUE(waitUntil([&] { return draftsOf(h).size() == 1; }));
    EXPECT_FALSE(h.storage->persisted.isEmpty());
    EXPECT_EQ(draftsOf(h).first()->sender, QStringLiteral("bia@example.com"));

    // More typing replaces the same draft.
    composer->setBody(QStringLiteral("Primeira linha\n\n  segunda  \nterceira"));
    composer->sheetClosed();
    ASSERT_EQ(draftsOf(h).size(), 1);
    EXPECT_EQ(draftsOf(h).first()->preview, QStringLiteral("Primeira linha\n\n  segunda  \nterceira"));

    ComposerState reopened(h.services(), draftsOf(h).first());
    EXPECT_EQ(reopened.title(), QStringLiteral("Nova mensagem"));
    EXPECT_EQ(reopened.recipients(), QStringLiteral("bia@example.com, "));
    EXPECT_EQ(reopened.subject(), QStringLiteral("Reunião "));
    EXPECT_EQ(reopened.body(), QStringLiteral("Primeira linha\n\n  segunda  \nterceira"));
    EXPECT_EQ(reopened.attachmentPaths(), QStringList{QStringLiteral("/tmp/ata.pdf")});
    // Closing it unchanged writes nothing.
    h.storage->persisted.clear();
    reopened.sheetClosed();
    EXPECT_TRUE(h.storage->persisted.isEmpty());
    EXPECT_EQ(draftsOf(h).size(), 1);
}

TEST_F(ComposerFixture, AnEmptyComposerLeavesNothingAndAnEmptiedOneRemovesItsDraft)
{
    composer->setRecipients(QStringLiteral("   "));
    composer->sheetClosed();
    EXPECT_TRUE(draftsOf(h).isEmpty());
    EXPECT_TRUE(h.storage->persisted.isEmpty());

    // A reply closed as it was prefilled holds nothing either.
    const MessageRef original = makeMessageRef(fetchedMessage(7));
    makeComposer(original);
    composer->sheetClosed();
    EXPECT_TRUE(draftsOf(h).isEmpty());

    makeComposer({});
    composer->setSubject(QStringLiteral("Só o assunto"));
    composer->keepDraftNow();
    ASSERT_EQ(draftsOf(h).size(), 1);
    ComposerState reopened(h.services(), draftsOf(h).first());
    reopened.setSubject(QString());
    reopened.sheetClosed();
    EXPECT_TRUE(draftsOf(h).isEmpty());
}

TEST_F(ComposerFixture, AReplysDraftStaysAReplyAndASendRemovesIt)
{
    MailMessage fetched = fetchedMessage(42);
    fetched.senderEmail = QStringLiteral("carla@example.com");
    fetched.subject = QStringLiteral("Proposta");
    h.restoreAccounts({ana}, {{accountKey(ana), {fetched}}});
    const MessageRef original = h.state().messages.first();
    makeComposer(original);
    composer->setBody(QStringLiteral("Aceito."));
    composer->sheetClosed();
    ASSERT_EQ(draftsOf(h).size(), 1);

    makeComposer(draftsOf(h).first());
    EXPECT_TRUE(composer->isReply());
    EXPECT_EQ(composer->title(), QStringLiteral("Responder email"));
    EXPECT_EQ(composer->recipients(), QStringLiteral("carla@example.com"));
    EXPECT_EQ(composer->subject(), QStringLiteral("Re: Proposta"));

    // A failed send keeps the draft with what was typed, even once changed.
    h.sender->answer = {false, QStringLiteral("Não foi possível conectar ao servidor de envio.")};
    composer->setBody(QStringLiteral("Aceito, obrigado."));
    composer->send();
    ASSERT_EQ(draftsOf(h).size(), 1);
    EXPECT_EQ(composerDraftFromMessage(*draftsOf(h).first())->body, QStringLiteral("Aceito, obrigado."));

    h.sender->answer = {true, QStringLiteral("Email enviado com sucesso.")};
    composer->send();
    EXPECT_TRUE(draftsOf(h).isEmpty());
    EXPECT_EQ(h.state().messages.first()->folder, FolderNames::sent);
    EXPECT_EQ(h.sender->sends.last().draft.body, QStringLiteral("Aceito, obrigado."));
    composer->sheetClosed();
    EXPECT_TRUE(draftsOf(h).isEmpty());
}

TEST_F(ComposerFixture, ADraftSentAfterItsSheetWasDismissedGoesToo)
{
    fill(QStringLiteral("a@example.com"));
    h.sender->duringSend = [&] {
        composer->sheetClosed();
        // Moved meanwhile: found again all the same.
        h.controller->moveMessage(draftsOf(h).first(), FolderNames::trash);
    };
    composer->send();
    for (const MessageRef &m : h.state().messages) EXPECT_FALSE(isDraftMessage(*m)) << m->folder.toStdString();
    EXPECT_EQ(h.state().messages.size(), 1);
}

TEST_F(ComposerFixture, AnAttachmentWhoseFileWentShowsMissingAndIsRefusedBeforeSending)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("fica.txt"));
    const QString gone = dir.filePath(QStringLiteral("sumiu.pdf"));
    for (const QString &path : {kept, gone}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    fill(QStringLiteral("a@example.com"));
    composer->addAttachments({kept, gone});
    EXPECT_EQ(composer->attachmentMissing(), (QVariantList{false, false}));
    composer->sheetClosed();
    ASSERT_TRUE(QFile::remove(gone));

    makeComposer(draftsOf(h).first());
    EXPECT_EQ(composer->attachmentMissing(), (QVariantList{false, true}));
    composer->send();
    EXPECT_EQ(composer->errorText(), QStringLiteral("O anexo sumiu.pdf não foi encontrado. Remova-o antes de enviar."));
    EXPECT_TRUE(h.sender->sends.isEmpty());
    composer->removeAttachment(1);
    EXPECT_EQ(composer->attachmentMissing(), QVariantList{false});
    composer->send();
    EXPECT_EQ(h.sender->sends.size(), 1);
}
