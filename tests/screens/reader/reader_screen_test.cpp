// The reader in the running home screen: loading then details, the
// attachment cards and their dialogs (warning, text and image previews),
// archiving from the narrow page, replying, and no remote content ever.

#include "harness/home_screen_harness.h"

#include "screens/reader/attachment_previews.h"
#include "screens/reader/reader_hub.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoro/QCoroFuture>
#include <QImageWriter>
#include <QPromise>
#include <QQmlComponent>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// A mail server whose whole-message fetches wait until the test lets them go.
struct GatedMailServer : FakeMailServer {
    // One promise per whole-message fetch, in call order, so the index here is the number a test
    // passes to release(). The promises sit behind shared pointers because QPromise can be moved
    // but not copied, and because the waiting coroutine and the test both hold on to the same one.
    QList<std::shared_ptr<QPromise<TavriLoginResult>>> fetchGates;

    QCoro::Task<TavriLoginResult> login(TavriLoginRequest request) override
    {
        // A request that names no UID is an ordinary page listing and gets its answer from the
        // base class without a gate. Only requests with `onlyUid` set wait for the test.
        if (!request.onlyUid) {
            QCoro::Task<TavriLoginResult> page = FakeMailServer::login(std::move(request));
            co_return co_await std::move(page);
        }
        // The base login() is not reached on this path, so the call is recorded here. A request
        // without a mailbox name is recorded with an empty one.
        fetchCalls.append({request.email, request.mailboxName.value_or(QString()), request.password, *request.onlyUid});
        auto gate = std::make_shared<QPromise<TavriLoginResult>>();
        // Started before its future is awaited, so that the future counts as running until
        // finish() is called on the gate.
        gate->start();
        QFuture<TavriLoginResult> answer = gate->future();
        // The gate joins the list before the coroutine suspends. A test can therefore check
        // `fetchGates.size()` as soon as the fetch has begun, while its answer is still
        // outstanding.
        fetchGates.append(gate);
        co_return co_await answer;
    }
    // Answers the fetch with index `call`, counting from 0 in the order the fetches began. The
    // gate must already exist, which the tests assert through `fetchGates.size()` first, and each
    // gate can be finished once only. A failing fetch does not go through here: the test sets an
    // exception on the gate itself.
    void release(int call, TavriLoginResult result)
    {
        // The result goes in before finish(), since a finished future accepts no more results and
        // the waiting coroutine would resume with nothing to return.
        fetchGates[call]->addResult(std::move(result));
        fetchGates[call]->finish();
    }
};

// Encodes a plain one-colour image in memory. The length of the result depends on the PNG encoder,
// so tests that need it for a card's key read it from the bytes instead of writing a number.
QByteArray pngBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// One attachment as a test describes it: `bytes` holds the decoded content, which mimeSource()
// turns into base64.
struct Part {
    QString name;
    QString type;
    QByteArray bytes;
};

// A multipart message source as the store keeps it (octet text), cut before
// its closing boundary when `cut`.
QString mimeSource(const QString &subject, const QString &text, const QList<Part> &parts, bool cut = false)
{
    // The text is encoded as UTF-8 and then read as Latin-1, so each QChar carries one octet: "é"
    // becomes the two characters 0xC3 and 0xA9. The subject is inserted as it stands, without that
    // step.
    QString raw = QStringLiteral("From: Ana Souza <ana@example.com>\nSubject: ") + subject
        + QStringLiteral("\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"lim\"\n\n--lim\n"
                         "Content-Type: text/plain; charset=utf-8\n\n")
        + QString::fromLatin1(text.toUtf8()) + QStringLiteral("\n");
    for (const Part &part : parts) {
        // Both values go in through a single arg() call, which fills every marker in one pass. The
        // name lands in both places of %2, and a percent sign inside a name would not be taken for
        // a marker.
        raw += QStringLiteral("--lim\nContent-Type: %1; name=\"%2\"\nContent-Disposition: attachment; filename=\"%2\"\n"
                              "Content-Transfer-Encoding: base64\n\n")
                   .arg(part.type, part.name);
        const QByteArray encoded = part.bytes.toBase64();
        // Base64 is wrapped at 76 characters, the MIME limit for a line: 100 encoded characters
        // give one line of 76 and one of 24. A part without bytes gives no lines at all.
        for (qsizetype at = 0; at < encoded.size(); at += 76)
            raw += QString::fromLatin1(encoded.mid(at, 76)) + QLatin1Char('\n');
    }
    // Cutting leaves out just the closing delimiter, and each part's own data is still complete.
    // That missing line is what separates the sources for which the reader fetches the whole
    // message from those it shows straight away.
    if (!cut) raw += QStringLiteral("--lim--\n");
    return raw;
}

// Works on its own copy of the message and adds the part names to those already listed. Names and
// source are set independently, so a test can make them disagree.
MailMessage withSource(MailMessage message, const QString &raw, const QList<Part> &parts)
{
    message.rawBody = raw;
    for (const Part &part : parts) message.attachmentNames.append(part.name);
    return message;
}

const QString account = QStringLiteral("eu@example.com");

class ReaderScreen : public HomeScreenTest {
protected:
    // Puts the gated server in place before a test calls start(). `gated` and `server` point to
    // the same object; the first keeps the derived type, through which the tests reach the gates.
    void SetUp() override { server = gated; }

    ReaderHub *hub() const { return session->reader(); }
    AttachmentPreviews *previews() const { return session->previews(); }
    QString snackText() const { return session->bridge()->snackBar()->text(); }
    // Rebuilds the row's object name from the UID, subject and time. The first arg() fills %1 and
    // the second fills %2 and %3 together, so UID 40 gives "messageRow_40-Fotos da viagem-"
    // followed by the time.
    void openRow(const MailMessage &m)
    {
        click(QStringLiteral("messageRow_%1-%2-%3").arg(m.uid).arg(m.subject, m.time));
    }
    // The key is the part's position, its name and its decoded size in bytes, joined by hyphens,
    // such as "0-setup.exe-3".
    QQuickItem *card(const QString &key) { return item(QStringLiteral("attachmentCard_") + key); }
    // Cards share the object names of their inner items, so the search stays within one card and
    // skips hidden matches. It gives null when the card is not there or nothing visible has that
    // name, so wait for the card before using the result.
    QQuickItem *inCard(const QString &key, const QString &name)
    {
        QQuickItem *c = card(key);
        if (!c) return nullptr;
        const QList<QQuickItem *> all = c->findChildren<QQuickItem *>(name);
        for (QQuickItem *i : all)
            if (i->isVisible()) return i;
        return nullptr;
    }

    std::shared_ptr<GatedMailServer> gated = std::make_shared<GatedMailServer>();
};

// Built on the first call and then shared by the tests, so the PNG is encoded once and its size,
// which is part of the card's key, stays the same between calls.
const QList<Part> &twoParts()
{
    static const QList<Part> parts = {
        {QStringLiteral("foto.png"), QStringLiteral("image/png"), pngBytes({320, 200}, QColor(0x2E, 0x7D, 0x32))},
        {QStringLiteral("notas.txt"), QStringLiteral("text/plain"), QByteArray("Linha um\nLinha dois: café\n")},
    };
    return parts;
}

TEST_F(ReaderScreen, ShowsTheListedMessageWithALoadingBarThenTheLoadedDetails)
{
    MailMessage listed = screenMessage(40, QStringLiteral("Ana Souza"), QStringLiteral("Fotos da viagem"),
                                       QStringLiteral("Seguem as fotos"));
    // A copy, so the third part is added for this test alone and the shared list keeps two.
    QList<Part> three = twoParts();
    three.append({QStringLiteral("roteiro.pdf"), QStringLiteral("application/pdf"), QByteArray("%PDF-1.4")});
    listed = withSource(listed, mimeSource(listed.subject, QStringLiteral("Seguem as fotos"), three, true), three);
    restoreWith({account}, {listed});
    start({1280, 800});

    openRow(listed);
    ASSERT_TRUE(waitFor(QStringLiteral("readerLoadingBar")));
    EXPECT_EQ(textOf(QStringLiteral("readerSubject")), listed.subject);
    EXPECT_EQ(textOf(QStringLiteral("attachmentHeader")), QStringLiteral("3 anexos"));
    // While the fetch is pending, the reader shows the stored names' count and a loading text, but
    // no cards and no button to save them all, even though the cut source already contains the
    // parts' data.
    EXPECT_NE(find(QStringLiteral("attachmentLoadingText")), nullptr);
    EXPECT_EQ(find(QStringLiteral("saveAllAttachments")), nullptr);
    EXPECT_TRUE(findAll(QStringLiteral("attachmentCard_")).isEmpty());
    screenshot(QStringLiteral("reader-loading-light-wide"));

    ASSERT_EQ(gated->fetchGates.size(), 1);
    // The copy keeps all three attachment names and gets a source with two parts. The header's
    // later change from "3 anexos" to "2 anexos" therefore has to come from the loaded source, not
    // from the stored names.
    MailMessage full = listed;
    full.rawBody = mimeSource(listed.subject, QStringLiteral("Seguem as fotos da viagem inteira."), twoParts());
    full.body = QStringLiteral("Seguem as fotos da viagem inteira.");
    gated->release(0, FakeMailServer::successfulPage({full}));

    ASSERT_TRUE(waitGone(QStringLiteral("readerLoadingBar")));
    // The key contains the decoded size, so finding this card also shows that the base64 went back
    // to the original number of bytes.
    ASSERT_TRUE(waitFor(QStringLiteral("attachmentCard_0-foto.png-") + QString::number(twoParts()[0].bytes.size())));
    EXPECT_EQ(findAll(QStringLiteral("attachmentCard_")).size(), 2);
    EXPECT_EQ(textOf(QStringLiteral("attachmentHeader")), QStringLiteral("2 anexos"));
    EXPECT_NE(find(QStringLiteral("saveAllAttachments")), nullptr);
    EXPECT_EQ(find(QStringLiteral("attachmentLoadingText")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("readerBody")), full.body);
    // The thumbnail decodes off the UI thread and replaces the tile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("attachmentThumbnail")) != nullptr; }, 3000));
    screenshot(QStringLiteral("reader-attachments-light-wide"));

    // "Bruta" shows the listed record's source, in monospace.
    click(QStringLiteral("viewRaw"));
    EXPECT_EQ(textOf(QStringLiteral("readerBody")), listed.rawBody);
    EXPECT_EQ(item(QStringLiteral("readerBody"))->property("font").value<QFont>().family(), QStringLiteral("monospace"));

    click(QStringLiteral("viewClean"));
    session->theme()->changeTheme(QStringLiteral("dark"));
    screenshot(QStringLiteral("reader-attachments-dark-wide"));
}

TEST_F(ReaderScreen, ALongBodyShowsInPiecesLaidOutOnlyWhereSeenAndCopiesWhole)
{
    QString body;
    // Each line has 71 characters plus the digits of its number, so passing 400,000 takes more
    // than 5,300 lines. The line numbers make the pieces differ from one another.
    for (int line = 1; body.size() < 400'000; ++line)
        body += QStringLiteral("Linha %1 do relatório anual, com números e acentuação: ação, café, 2026.\n").arg(line);
    body += QStringLiteral("Fim do relatório.");
    MailMessage listed = screenMessage(43, QStringLiteral("Ana"), QStringLiteral("Relatório longo"), QStringLiteral("Linha 1"));
    listed.body = body;
    listed.rawBody = QStringLiteral("Subject: Relatório longo\nContent-Type: text/plain; charset=utf-8\n\n") + body;
    restoreWith({account}, {listed});
    start({1280, 800});

    openRow(listed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(QStringLiteral("readerBody")) == body; }, 5000));
    auto *list = item(QStringLiteral("readerBody"));
    const int pieces = list->property("count").toInt();
    // With more than 50 pieces, the quarter used as a limit below is at least 12, which leaves
    // room for the pieces around the visible area.
    ASSERT_GT(pieces, 50);
    const QList<QQuickItem *> made = findAll(QStringLiteral("readerBodyPiece_"));
    ASSERT_FALSE(made.isEmpty());
    EXPECT_LT(made.size(), pieces / 4) << "every piece was laid out, not only those near the screen";
    EXPECT_TRUE(textOf(QStringLiteral("readerBodyPiece_0")).startsWith(QStringLiteral("Linha 1 do relatório")));
    screenshot(QStringLiteral("reader-long-body-light-wide"));

    // The last piece does not exist until the view gets near it, so the test scrolls to the end
    // and then waits for the item to be made.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    const QString lastPiece = QStringLiteral("readerBodyPiece_") + QString::number(pieces - 1);
    ASSERT_TRUE(waitFor(lastPiece));
    EXPECT_TRUE(textOf(lastPiece).endsWith(QStringLiteral("Fim do relatório.")));

    // "Copiar" with nothing selected takes the whole body, not the piece.
    QGuiApplication::clipboard()->clear();
    QMetaObject::invokeMethod(item(lastPiece), "copyText");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == body; }, 2000));
}

TEST_F(ReaderScreen, AFailedLoadOffersARetryThatLoadsAgain)
{
    MailMessage listed = screenMessage(41, QStringLiteral("Bruno"), QStringLiteral("Cortada"), QStringLiteral("Início"));
    listed = withSource(listed, mimeSource(listed.subject, QStringLiteral("Início"), twoParts(), true), twoParts());
    restoreWith({account}, {listed});
    start({1280, 800});
    openRow(listed);
    ASSERT_EQ(gated->fetchGates.size(), 1);
    // The exception takes the place of a result, and finish() is still needed to wake the
    // coroutine, where co_await throws it again. This gate is then spent; the retry creates a
    // second one at index 1.
    gated->fetchGates[0]->setException(std::make_exception_ptr(std::runtime_error("rede caiu")));
    gated->fetchGates[0]->finish();
    ASSERT_TRUE(waitFor(QStringLiteral("readerErrorBanner")));
    EXPECT_EQ(textOf(QStringLiteral("readerErrorText")), QStringLiteral("Não foi possível carregar a mensagem completa."));
    // The stored names stay, with their hint.
    EXPECT_NE(find(QStringLiteral("attachmentNameEntry_0")), nullptr);
    screenshot(QStringLiteral("reader-error-light-wide"));

    click(QStringLiteral("readerRetry"));
    ASSERT_EQ(gated->fetchGates.size(), 2);
    // The banner has to go as soon as the retry starts: the second fetch is still waiting at this
    // point.
    EXPECT_EQ(find(QStringLiteral("readerErrorBanner")), nullptr);
    MailMessage full = listed;
    full.rawBody = mimeSource(listed.subject, QStringLiteral("Início e fim"), twoParts());
    gated->release(1, FakeMailServer::successfulPage({full}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return findAll(QStringLiteral("attachmentCard_")).size() == 2; }, 3000));
}

TEST_F(ReaderScreen, TheUnsafeWarningOpensOnlyWhenConfirmed)
{
    const QList<Part> parts = {{QStringLiteral("setup.exe"), QStringLiteral("application/octet-stream"), QByteArray("MZ\x90")}};
    MailMessage m = screenMessage(42, QStringLiteral("Carla"), QStringLiteral("Instalador"), QStringLiteral("Veja"));
    m = withSource(m, mimeSource(m.subject, QStringLiteral("Veja"), parts), parts);
    restoreWith({account}, {m});
    start({1280, 800});
    openRow(m);
    // The size in the key is 3, for the bytes "M", "Z" and 0x90.
    const QString cardKey = QStringLiteral("0-setup.exe-3");
    ASSERT_TRUE(waitFor(QStringLiteral("attachmentCard_") + cardKey));
    ASSERT_NE(inCard(cardKey, QStringLiteral("attachmentUnsafeWarning")), nullptr);
    EXPECT_EQ(inCard(cardKey, QStringLiteral("attachmentOpen"))->property("text").toString(), QStringLiteral("Abrir"));

    struct Answer {
        const char *how;
        bool opens;
    };
    // The two refusals run before the confirmation, so the rounds that expect no report come
    // before the one that produces it.
    for (const Answer answer : {Answer{"cancel", false}, Answer{"escape", false}, Answer{"confirm", true}}) {
        SCOPED_TRACE(answer.how);
        // Clears any report still showing and gives it time to leave. Otherwise the check that no
        // snack bar is visible could fail because of an earlier one.
        session->bridge()->hideCurrentSnackBar();
        QTest::qWait(300);
        click(inCard(cardKey, QStringLiteral("attachmentOpen")));
        ASSERT_TRUE(waitOpened(QStringLiteral("confirmationDialog")));
        EXPECT_EQ(session->bridge()->confirmation().value(QStringLiteral("title")).toString(),
                  QStringLiteral("Arquivo potencialmente perigoso"));
        if (QLatin1String(answer.how) == QLatin1String("confirm")) {
            screenshot(QStringLiteral("reader-unsafe-warning-light"));
            click(QStringLiteral("confirmationConfirm"));
        } else if (QLatin1String(answer.how) == QLatin1String("cancel")) {
            click(QStringLiteral("confirmationCancel"));
        } else {
            key(Qt::Key_Escape);
        }
        ASSERT_TRUE(waitClosed(QStringLiteral("confirmationDialog")));
        // Gives an opening that started in spite of the refusal a moment to show its report, since
        // the check for its absence looks only once.
        QTest::qWait(100);
        if (answer.opens)
            EXPECT_TRUE(QTest::qWaitFor([&] { return snackText() == QStringLiteral("Preparando setup.exe..."); }, 2000));
        else
            EXPECT_FALSE(session->bridge()->snackBar()->visible()) << snackText().toStdString();
        EXPECT_FALSE(inCard(cardKey, QStringLiteral("attachmentOpen")) == nullptr);
        // The button must be usable again before the next round clicks it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return inCard(cardKey, QStringLiteral("attachmentOpen"))->isEnabled(); }, 2000));
    }
}

TEST_F(ReaderScreen, PreviewsOpenSaveAndClose)
{
    MailMessage m = screenMessage(43, QStringLiteral("Davi"), QStringLiteral("Arquivos"), QStringLiteral("Dois"));
    m = withSource(m, mimeSource(m.subject, QStringLiteral("Dois anexos"), twoParts()), twoParts());
    restoreWith({account}, {m});
    start({1280, 800});
    openRow(m);
    // For the text part the key is "1-notas.txt-27": 9 bytes for the first line and 18 for the
    // second, where "é" takes two bytes in UTF-8.
    const QString textKey = QStringLiteral("1-notas.txt-") + QString::number(twoParts()[1].bytes.size());
    const QString imageKey = QStringLiteral("0-foto.png-") + QString::number(twoParts()[0].bytes.size());
    ASSERT_TRUE(waitFor(QStringLiteral("attachmentCard_") + textKey));

    // Text: monospace, the decoded text, "Baixar" keeps it open.
    click(inCard(textKey, QStringLiteral("attachmentOpen")));
    ASSERT_TRUE(waitOpened(QStringLiteral("attachmentPreviewDialog")));
    EXPECT_EQ(textOf(QStringLiteral("previewTitle")), QStringLiteral("notas.txt"));
    EXPECT_EQ(textOf(QStringLiteral("textPreviewText")), QStringLiteral("Linha um\nLinha dois: café\n"));
    EXPECT_EQ(item(QStringLiteral("textPreviewText"))->property("font").value<QFont>().family(), QStringLiteral("monospace"));
    // The open button stays busy while its preview is open.
    EXPECT_FALSE(inCard(textKey, QStringLiteral("attachmentOpen")) && inCard(textKey, QStringLiteral("attachmentOpen"))->isEnabled());
    click(QStringLiteral("previewDownload"));
    // Saving finishes later, so the test first waits for the start of the report. The next check
    // then compares the complete text, with the folder.
    EXPECT_TRUE(QTest::qWaitFor([&] { return snackText().startsWith(QStringLiteral("notas.txt salvo em ")); }, 3000))
        << snackText().toStdString();
    EXPECT_EQ(snackText(), QStringLiteral("notas.txt salvo em ") + downloadsPath());
    QFile saved(QDir(downloadsPath()).filePath(QStringLiteral("notas.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file must hold the attachment's original bytes, not the decoded text that the preview
    // shows.
    EXPECT_EQ(saved.readAll(), twoParts()[1].bytes);
    QObject *dialog = find(QStringLiteral("attachmentPreviewDialog"), false);
    EXPECT_TRUE(dialog->property("opened").toBool());
    // The report shows above the preview, which covers the home screen.
    const QList<QQuickItem *> shownInPreview = dialog->findChildren<QQuickItem *>(QStringLiteral("snackBarText"));
    // More than one item in the dialog may carry this name, so one visible item with the current
    // report is enough.
    EXPECT_TRUE(std::any_of(shownInPreview.begin(), shownInPreview.end(), [&](QQuickItem *text) {
        return text->isVisible() && text->property("text").toString() == snackText();
    }));
    screenshot(QStringLiteral("preview-text-light"));
    click(QStringLiteral("previewClose"));
    ASSERT_TRUE(waitClosed(QStringLiteral("attachmentPreviewDialog")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inCard(textKey, QStringLiteral("attachmentOpen"))->isEnabled(); }, 2000));

    // Image: decoded, Esc closes it.
    click(inCard(imageKey, QStringLiteral("attachmentOpen")));
    ASSERT_TRUE(waitOpened(QStringLiteral("attachmentPreviewDialog")));
    QObject *image = find(QStringLiteral("previewImage"));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() == 1; }, 3000));  // Ready
    EXPECT_EQ(find(QStringLiteral("imagePreviewError")), nullptr);
    screenshot(QStringLiteral("preview-image-light"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(QStringLiteral("attachmentPreviewDialog")));
    // Closing with Esc must also reset the preview's state, not merely hide the dialog.
    EXPECT_EQ(previews()->kind(), QString());
}

TEST_F(ReaderScreen, AnUndecodableImageShowsTheTileAndThePreviewsMessage)
{
    const QList<Part> parts = {{QStringLiteral("quebrada.png"), QStringLiteral("image/png"), QByteArray("nada de imagem aqui")}};
    MailMessage m = screenMessage(44, QStringLiteral("Eva"), QStringLiteral("Imagem"), QStringLiteral("Veja"));
    m = withSource(m, mimeSource(m.subject, QStringLiteral("Veja"), parts), parts);
    restoreWith({account}, {m});
    start({1280, 800});
    openRow(m);
    // "nada de imagem aqui" is 19 bytes long, hence the end of the key.
    const QString cardKey = QStringLiteral("0-quebrada.png-19");
    ASSERT_TRUE(waitFor(QStringLiteral("attachmentCard_") + cardKey));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inCard(cardKey, QStringLiteral("attachmentFileTile")) != nullptr; }, 3000));
    EXPECT_EQ(inCard(cardKey, QStringLiteral("attachmentThumbnail")), nullptr);
    // The label follows the declared type or name, as the bytes are no image: the card still
    // offers a preview, and the failure is reported inside the dialog.
    EXPECT_EQ(inCard(cardKey, QStringLiteral("attachmentOpen"))->property("text").toString(), QStringLiteral("Visualizar"));

    click(inCard(cardKey, QStringLiteral("attachmentOpen")));
    ASSERT_TRUE(waitOpened(QStringLiteral("attachmentPreviewDialog")));
    EXPECT_TRUE(waitFor(QStringLiteral("imagePreviewError")));
    EXPECT_EQ(textOf(QStringLiteral("imagePreviewError")), QStringLiteral("Não foi possível exibir esta imagem."));
    screenshot(QStringLiteral("preview-image-undecodable-light"));
    click(QStringLiteral("previewClose"));
    ASSERT_TRUE(waitClosed(QStringLiteral("attachmentPreviewDialog")));
}

TEST_F(ReaderScreen, ArchivingOnTheNarrowPageReturnsToTheListWithTheSnackBar)
{
    MailMessage m = screenMessage(45, QStringLiteral("Fábio"), QStringLiteral("Para arquivar"), QStringLiteral("Texto"));
    m = withSource(m, mimeSource(m.subject, QStringLiteral("Texto da mensagem para arquivar."), twoParts()), twoParts());
    restoreWith({account}, {m, screenMessage(44, QStringLiteral("Gil"), QStringLiteral("Outra"), QStringLiteral("x"))});
    // At this width the message opens as a page of its own, so archiving has to close that page
    // and bring the list back.
    start({420, 800});
    openRow(m);
    ASSERT_TRUE(waitFor(QStringLiteral("messagePage")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return findAll(QStringLiteral("attachmentCard_")).size() == 2; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("attachmentThumbnail")) != nullptr; }, 3000));
    screenshot(QStringLiteral("reader-page-light-narrow"));
    session->theme()->changeTheme(QStringLiteral("dark"));
    screenshot(QStringLiteral("reader-page-dark-narrow"));
    session->theme()->changeTheme(QStringLiteral("light"));

    click(QStringLiteral("readerArchive"));
    EXPECT_TRUE(waitGone(QStringLiteral("messagePage")));
    EXPECT_EQ(snackText(), QStringLiteral("Email arquivado neste aplicativo."));
    EXPECT_NE(find(QStringLiteral("messageList")), nullptr);
    // The archived message stays in the controller's state with a new folder; archiving does not
    // remove it from there.
    EXPECT_EQ(controller()->state().messages.first()->folder, FolderNames::archive);
}

// "Responder" and Ctrl+R open the composer answering the reader's message:
// its sender as the recipient and "Re: " before its subject.
TEST_F(ReaderScreen, ReplyOpensTheComposerWithTheMessageByButtonAndCtrlR)
{
    MailMessage m = screenMessage(46, QStringLiteral("Helena"), QStringLiteral("Pergunta"), QStringLiteral("Pode?"));
    restoreWith({account}, {m, screenMessage(45, QStringLiteral("Ivo"), QStringLiteral("Outra"), QStringLiteral("x"))});
    start({1280, 800});
    openRow(m);
    ASSERT_TRUE(waitFor(QStringLiteral("readerReply")));
    // A failed ASSERT inside this lambda returns from the lambda alone, so the test itself carries
    // on with the next step.
    const auto expectReplyTo = [&](const MailMessage &answered) {
        ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
        ASSERT_TRUE(waitFor(QStringLiteral("composerSubjectInput")));
        EXPECT_EQ(textOf(QStringLiteral("composerRecipientsInput")), answered.senderEmail);
        EXPECT_EQ(textOf(QStringLiteral("composerSubjectInput")), QStringLiteral("Re: ") + answered.subject);
    };

    click(QStringLiteral("readerReply"));
    expectReplyTo(m);
    screenshot(QStringLiteral("composer-reply-light"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));

    // A new message afterwards answers nothing.
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    ASSERT_TRUE(waitFor(QStringLiteral("composerSubjectInput")));
    EXPECT_EQ(textOf(QStringLiteral("composerSubjectInput")), QString());
    EXPECT_EQ(textOf(QStringLiteral("composerRecipientsInput")), QString());
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));

    // No row is clicked again here: the message must still be the reader's current one after a
    // blank composer has been opened and closed.
    key(Qt::Key_R, Qt::ControlModifier);
    expectReplyTo(m);
}

TEST_F(ReaderScreen, WithoutASelectionTheWelcomeViewShows)
{
    restoreWith({account}, {});
    start({1280, 800});
    ASSERT_TRUE(waitFor(QStringLiteral("welcomeReader")));
    EXPECT_EQ(textOf(QStringLiteral("welcomeTitle")), QStringLiteral("Bem-vindo ao TAVRIMAIL"));
    screenshot(QStringLiteral("reader-welcome-light-wide"));
}

TEST_F(ReaderScreen, NothingFromTheMailIsFetchedFromTheNetwork)
{
    QTcpServer web;
    // No port is given, so the system picks a free one, and serverPort() is read only once
    // listening has succeeded.
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost));
    int connections = 0;
    // Counts before closing, so even a connection that never sends a request is noticed. The loop
    // ends when nextPendingConnection() returns null.
    QObject::connect(&web, &QTcpServer::newConnection, [&] {
        ++connections;
        while (QTcpSocket *socket = web.nextPendingConnection()) socket->close();
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(web.serverPort());
    const QString img = QStringLiteral("<img src=\"%1pixel.png\">").arg(base);
    // The tag goes into the short texts as well as the body. A QML Text left on its automatic
    // format can take such a string for markup and load the image.
    MailMessage m = screenMessage(47, QStringLiteral("Spam ") + img, QStringLiteral("Oferta ") + img,
                                  QStringLiteral("Veja ") + img);
    m.body = QStringLiteral("Corpo ") + img;
    // Tries different ways of loading something: stylesheet link, CSS import, backgrounds in a
    // rule and in an attribute, image and frame. Each address has its own path but leads to the
    // same local server.
    m.htmlBody = QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1s.css\"><style>@import url(%1i.css); "
                                "body{background:url(%1bg.png)}</style></head><body style=\"background-image:url(%1b.png)\">"
                                "<p>Olá</p>%2<a href=\"%1link\">clique</a><iframe src=\"%1frame\"></iframe></body></html>")
                     .arg(base, img);
    m.rawBody = QStringLiteral("Subject: x\nContent-Type: text/html\n\n") + m.htmlBody;
    restoreWith({account}, {m});
    start({1280, 800});
    openRow(m);
    // The HTML body shows as its clean text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(QStringLiteral("readerBody")).contains(QStringLiteral("Olá")); }, 3000));
    EXPECT_FALSE(textOf(QStringLiteral("readerBodyPiece_0")).contains(QStringLiteral("<iframe")));
    EXPECT_TRUE(textOf(QStringLiteral("readerSubject")).contains(QStringLiteral("<img")));  // shown as text
    click(QStringLiteral("viewRaw"));
    // Runs the event loop for a while, as newConnection is delivered only there. Without the wait,
    // the count could be read as zero before a late request had arrived.
    QTest::qWait(1500);
    EXPECT_EQ(connections, 0);
}

// Every icon the reader uses is a glyph of the bundled font: a misspelt name
// would render as its letters, many times wider than the glyph.
TEST_F(ReaderScreen, EveryReaderIconIsAGlyphOfTheFont)
{
    restoreWith({account}, {});
    start({1280, 800});
    const QStringList names = {"image", "movie", "audio_file", "picture_as_pdf", "description", "table_chart",
                               "slideshow", "folder_zip", "code", "insert_drive_file", "notes", "archive", "reply",
                               "cloud_off", "attach_file", "download", "visibility", "open_in_new", "warning_amber",
                               "content_copy", "close", "zoom_in", "zoom_out", "arrow_back"};
    for (const QString &name : names) {
        // Uses the session's own engine, so start() has to come first.
        QQmlComponent component(session->engine());
        component.setData(QStringLiteral("import Tavrimail\nMaterialIcon { name: \"%1\"; size: 24 }").arg(name).toUtf8(),
                          QUrl());
        // create() hands the object to the caller and returns null if the QML does not compile.
        // The icon is declared after its component and so is destroyed before it in each round.
        std::unique_ptr<QObject> icon(component.create());
        ASSERT_TRUE(icon) << component.errorString().toStdString();
        // The icon is asked for at size 24, so 30 leaves a little room for a single glyph but not
        // for a name such as "insert_drive_file" drawn as 17 letters.
        EXPECT_LE(icon->property("implicitWidth").toDouble(), 30.0) << name.toStdString();
    }
}

} // namespace
