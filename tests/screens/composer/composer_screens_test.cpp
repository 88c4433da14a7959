// The composer in the real window: attaching, sending, the reply from the
// reader, the locked controls while sending, and screenshots in light and dark.

#include "harness/forms_screen_test.h"
#include "screens/shell/forms_hub.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <functional>

namespace {

// Holds every send until the test opens the gate.
struct GatedMailSender : FakeMailSender {
    // While this is null, sends go straight to the base fake.
    std::shared_ptr<QPromise<void>> gate;
    // All arguments are taken by value, so they stay valid in the coroutine frame while the send
    // is suspended.
    QCoro::Task<MailSendResult> send(OutgoingMailDraft draft, QString email, QString password,
                                     TavriAccountSettings settings) override
    {
        if (gate) {
            QFuture<void> opened = gate->future();
            co_await opened;
        }
        // The base fake records a send only when it is called here, after the gate. The test of
        // the locked controls relies on this: the list is still empty while the button already
        // says it is sending.
        auto answer = FakeMailSender::send(std::move(draft), std::move(email), std::move(password), std::move(settings));
        co_return co_await answer;
    }
};

} // namespace

TEST_F(FormsScreen, ComposerWithAttachmentsSendsAndConfirms)
{
    restoreWith({ana}, {screenMessage(3, QStringLiteral("Carla Dias"), QStringLiteral("Proposta"),
                                      QStringLiteral("Segue a proposta revisada."))});
    start({1100, 900});
    click(QStringLiteral("composeButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    typeInto(QStringLiteral("composerRecipientsInput"), QStringLiteral("carla@exemplo.com; bruno@exemplo.com"));
    typeInto(QStringLiteral("composerSubjectInput"), QStringLiteral("Relatório do trimestre"));
    typeInto(QStringLiteral("composerBody"), QStringLiteral("Olá, segue o relatório com os anexos."));
    // The outer braces hold the answers, one per pick; the inner ones hold the three files of this
    // single pick.
    picker->fileAnswers = {{QStringLiteral("/home/ana/Documentos/relatorio-trimestral.pdf"),
                            QStringLiteral("/home/ana/Imagens/grafico.png"),
                            QStringLiteral("/home/ana/Documentos/planilha de custos.xlsx")}};
    click(QStringLiteral("composerAttach"));
    // Chips are numbered from 0, so the third one shows that all files have arrived.
    ASSERT_TRUE(waitFor(QStringLiteral("attachmentChip2")));
    EXPECT_EQ(find(QStringLiteral("attachmentChip1"))->property("fileName").toString(), QStringLiteral("grafico.png"));
    screenshot(QStringLiteral("composer-attachments-light"));
    setDark(true);
    screenshot(QStringLiteral("composer-attachments-dark"));

    // Remove the middle file; a send error keeps everything in the sheet.
    QQuickItem *chip = item(QStringLiteral("attachmentChip1"));
    QQuickItem *remove = nullptr;
    // Every chip has a remove button of the same name. The right one is told apart by its
    // grandparent, which must be the middle chip.
    for (QQuickItem *child : findAll(QStringLiteral("attachmentRemove")))
        if (child->parentItem() && child->parentItem()->parentItem() == chip) remove = child;
    ASSERT_NE(remove, nullptr);
    click(remove);
    // With one file gone the spreadsheet moves up to chip 1, so it is the highest number that
    // disappears, not the number that was clicked.
    ASSERT_TRUE(waitGone(QStringLiteral("attachmentChip2")));

    // The first send fails. Its answer is replaced further down, before the second click, with no
    // need to fill in anything again.
    sender->answer = {false, QStringLiteral("Não foi possível conectar ao servidor de envio.")};
    click(QStringLiteral("composerSend"));
    ASSERT_TRUE(waitFor(QStringLiteral("composerError")));
    EXPECT_EQ(textOf(QStringLiteral("composerError")), QStringLiteral("Não foi possível conectar ao servidor de envio."));
    EXPECT_EQ(textOf(QStringLiteral("composerSubjectInput")), QStringLiteral("Relatório do trimestre"));
    // The button must be usable again after the error, or the second attempt could not be made.
    EXPECT_TRUE(item(QStringLiteral("composerSend"))->isEnabled());

    sender->answer = {true, QStringLiteral("Email enviado com sucesso.")};
    click(QStringLiteral("composerSend"));
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));
    EXPECT_EQ(snackText(), QStringLiteral("Email enviado com sucesso."));
    // The failed attempt is recorded too, so the successful one is at index 1.
    ASSERT_EQ(sender->sends.size(), 2);
    // The removed picture is missing and the other two keep their order.
    EXPECT_EQ(sender->sends[1].draft.attachmentPaths,
              (QStringList{QStringLiteral("/home/ana/Documentos/relatorio-trimestral.pdf"),
                           QStringLiteral("/home/ana/Documentos/planilha de custos.xlsx")}));
    // The copy of the sent message is put at the front of the list.
    EXPECT_EQ(controller()->state().messages.first()->folder, FolderNames::sent);
}

TEST_F(FormsScreen, ReplyFromTheReaderOpensTheComposerAnsweringTheShownMessage)
{
    restoreWith({ana}, {screenMessage(3, QStringLiteral("Carla Dias"), QStringLiteral("Proposta"),
                                      QStringLiteral("Segue a proposta revisada."))});
    start({1100, 900});
    // A reply needs a message shown in the reader, so the row is opened first.
    home()->openRow(0);
    // The reader's "Responder", then the same through Forms; a new message
    // in between starts empty.
    const std::function<void()> ways[] = {[this] { click(QStringLiteral("readerReply")); },
                                          [this] { session->forms()->replyToSelectedMessage(); }};
    for (const auto &reply : ways) {
        reply();
        ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
        EXPECT_EQ(textOf(QStringLiteral("composerRecipientsInput")), QStringLiteral("m3@example.com"));
        EXPECT_EQ(textOf(QStringLiteral("composerSubjectInput")), QStringLiteral("Re: Proposta"));
        // The text of the original is not quoted; the body starts empty.
        EXPECT_EQ(textOf(QStringLiteral("composerBody")), QString());
        click(QStringLiteral("composerClose"));
        ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));

        // A new message right after a reply must show none of its recipients or subject. Since
        // this runs after each way, the second reply also follows an empty composer.
        click(QStringLiteral("composeButton"));
        ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
        EXPECT_EQ(textOf(QStringLiteral("composerRecipientsInput")), QString());
        EXPECT_EQ(textOf(QStringLiteral("composerSubjectInput")), QString());
        click(QStringLiteral("composerClose"));
        ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));
    }
}

TEST_F(FormsScreen, ComposerWhileSendingShowsEnviandoAndLocksItsControls)
{
    auto gated = std::make_shared<GatedMailSender>();
    gated->gate = std::make_shared<QPromise<void>>();
    gated->gate->start();
    // Replaced before start(), so that the session is built with the gated sender.
    sender = gated;
    restoreWith({ana}, {});
    start({1100, 900});
    click(QStringLiteral("composeButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    EXPECT_EQ(textOf(QStringLiteral("composerSend")), QStringLiteral("Enviar"));
    screenshot(QStringLiteral("composer-empty-light"));
    setDark(true);
    screenshot(QStringLiteral("composer-empty-dark"));
    setDark(false);

    typeInto(QStringLiteral("composerRecipientsInput"), QStringLiteral("carla@exemplo.com"));
    typeInto(QStringLiteral("composerBody"), QStringLiteral("Até amanhã."));
    picker->fileAnswers = {{QStringLiteral("/home/ana/Documentos/ata.pdf")}};
    click(QStringLiteral("composerAttach"));
    ASSERT_TRUE(waitFor(QStringLiteral("attachmentChip0")));
    click(QStringLiteral("composerSend"));
    // Both conditions must hold together: the label shows that the send has begun, and the empty
    // list shows that it is still held at the gate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated->sends.isEmpty() && textOf(QStringLiteral("composerSend")) == QStringLiteral("Enviando..."); }, 3000));
    // Close is locked here as well, unlike in the account form, where it stays usable during the
    // login.
    for (const char *name : {"composerSend", "composerAttach", "composerClose", "composerRecipientsInput",
                             "composerSubjectInput", "composerBody"})
        EXPECT_FALSE(item(QString::fromLatin1(name))->isEnabled()) << name;
    // The remove buttons are not merely disabled while sending: they are gone from the chips.
    EXPECT_TRUE(findAll(QStringLiteral("attachmentRemove")).isEmpty());
    screenshot(QStringLiteral("composer-sending-light"));
    setDark(true);
    screenshot(QStringLiteral("composer-sending-dark"));
    setDark(false);

    // Lets the held send go on. The sheet closes only now that there is a result.
    gated->gate->finish();
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));
    ASSERT_EQ(gated->sends.size(), 1);
    EXPECT_EQ(snackText(), QStringLiteral("Email enviado com sucesso."));
}
