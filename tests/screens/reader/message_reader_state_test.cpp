// The reader's loads: only the latest writes, a failure offers a retry, a
// copy of the same message keeps what was loaded, and the raw view shows
// the listed record's source.

#include "screens/reader/message_reader_state.h"

#include "mime/readable_text.h"
#include "sending/composer_draft.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A details loader whose every call waits until the test answers it.
struct GatedLoader {
    struct Call {
        MailMessage message;
        // An answer with a value carries the details; an empty one stands for a failed fetch.
        std::shared_ptr<QPromise<std::optional<MailMessageDetails>>> gate;
    };
    // One entry for each load that started, in order. Tests answer by index, so they can let a
    // later load end before an earlier one.
    QList<Call> calls;

    // The returned function keeps a pointer to this loader, so the loader must stay in place and
    // outlive the reader that holds the function.
    std::function<QCoro::Task<MailMessageDetails>(MailMessage)> function()
    {
        return [this](MailMessage message) -> QCoro::Task<MailMessageDetails> {
            auto gate = std::make_shared<QPromise<std::optional<MailMessageDetails>>>();
            gate->start();
            QFuture<std::optional<MailMessageDetails>> answer = gate->future();
            // Recorded before the wait, so a test can count the loads as soon as setMessage()
            // returns.
            calls.append({message, gate});
            const std::optional<MailMessageDetails> details = co_await answer;
            // A failed fetch reaches the reader as an exception from the awaited task, not as a
            // special value.
            if (!details) throw std::runtime_error("fetch failed");
            co_return *details;
        };
    }

    // Only completes the future; the coroutine goes on once the event loop runs, so a test calls
    // settle() before it looks at the reader.
    void succeed(int call, MailMessageDetails details)
    {
        calls[call].gate->addResult(std::optional(std::move(details)));
        calls[call].gate->finish();
    }
    void fail(int call)
    {
        calls[call].gate->addResult(std::optional<MailMessageDetails>());
        calls[call].gate->finish();
    }
};

// The record as the message list holds it. Its texts differ from those of detailsFor(), "Corpo
// guardado" against "Corpo completo", so a check on the body tells which of the two is shown. It
// names three attachments but carries no bytes for them.
MailMessage listed(qint64 uid, QString subject)
{
    MailMessage message;
    message.uid = uid;
    message.mailbox = QStringLiteral("INBOX");
    message.folder = QStringLiteral("Entrada");
    message.sender = QStringLiteral("Ana Souza");
    message.subject = std::move(subject);
    message.time = QStringLiteral("09:15");
    message.body = QStringLiteral("Corpo guardado de ") + message.subject;
    message.rawBody = QStringLiteral("Subject: ") + message.subject + QStringLiteral("\n\nfonte cortada");
    message.attachmentNames = {QStringLiteral("a.pdf"), QStringLiteral("b.txt"), QStringLiteral("c.png")};
    return message;
}

MailAttachment attachment(int index, QString name, QString type, QByteArray bytes = "xyz")
{
    MailAttachment a;
    a.index = index;
    a.fileName = std::move(name);
    a.mimeType = std::move(type);
    a.bytes = std::move(bytes);
    return a;
}

// The number of attachments is up to the test and need not match the three listed names, so a
// header that goes from three to one proves that the loaded details replaced the listed ones.
MailMessageDetails detailsFor(const MailMessage &message, int attachments)
{
    MailMessageDetails details;
    details.message = message;
    details.message.body = QStringLiteral("Corpo completo de ") + message.subject;
    details.message.rawBody = QStringLiteral("fonte completa de ") + message.subject;
    for (int i = 0; i < attachments; ++i)
        details.attachments.append(attachment(i, QStringLiteral("anexo%1.pdf").arg(i), QStringLiteral("application/pdf")));
    return details;
}

class ReaderStateTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the actions can already point to the loader
    // and the lists. Archive and reply only record the message they were given.
    ReaderStateTest()
    {
        MessageReaderState::Actions actions;
        actions.loadDetails = loader.function();
        actions.archive = [this](MessageRef message) { archived.append(message); };
        actions.reply = [this](MessageRef message) { replies.append(message); };
        reader = std::make_unique<MessageReaderState>(std::move(actions), std::make_shared<AttachmentImageStore>());
    }

    ~ReaderStateTest() override
    {
        // Loads the test left waiting end, so their coroutines finish.
        for (const GatedLoader::Call &call : loader.calls) {
            // A gate the test has answered is already finished and must not get a second result.
            if (call.gate->future().isFinished()) continue;
            call.gate->addResult(std::optional<MailMessageDetails>());
            call.gate->finish();
        }
        // Member destructors run after this body, so the reader is still alive while the last
        // coroutines resume.
        settle();
    }

    // Lets the awaited futures resume.
    static void settle() { QTest::qWait(20); }

    // The order of these members matters: they are destroyed from last to first, so the reader
    // goes before the loader and the lists its actions refer to.
    GatedLoader loader;
    MessageList archived;
    MessageList replies;
    std::unique_ptr<MessageReaderState> reader;
};

// The answers arrive in reverse order and with different attachment counts, two for B and one for
// A, so both the texts and the counts would show it if A's late answer were written.
TEST_F(ReaderStateTest, OnlyTheLatestLoadWritesEvenWhenTheOlderAnswersLast)
{
    const MessageRef a = makeMessageRef(listed(1, QStringLiteral("A")));
    const MessageRef b = makeMessageRef(listed(2, QStringLiteral("B")));
    reader->setShown(true);
    reader->setMessage(a);
    reader->setMessage(b);
    ASSERT_EQ(loader.calls.size(), 2);
    // Showing the empty reader counted one load too.
    EXPECT_EQ(reader->loadGeneration(), 3);

    loader.succeed(1, detailsFor(*b, 2));
    settle();
    loader.succeed(0, detailsFor(*a, 1));
    settle();

    ASSERT_TRUE(reader->loadedMessage());
    EXPECT_EQ(reader->loadedMessage()->subject, QStringLiteral("B"));
    EXPECT_EQ(reader->bodyText(), QStringLiteral("Corpo completo de B"));
    EXPECT_EQ(reader->loadedAttachments().size(), 2);
    EXPECT_EQ(reader->attachmentModel()->rowCount(), 2);
    EXPECT_FALSE(reader->loadingDetails());
}

// B is still waiting when A fails, so the reader must neither show A's error nor stop showing that
// it loads.
TEST_F(ReaderStateTest, AnOlderLoadFailingLateLeavesTheNewerMessageAlone)
{
    reader->setShown(true);
    reader->setMessage(makeMessageRef(listed(1, QStringLiteral("A"))));
    reader->setMessage(makeMessageRef(listed(2, QStringLiteral("B"))));
    loader.fail(0);
    settle();
    EXPECT_FALSE(reader->detailsError());
    EXPECT_TRUE(reader->loadingDetails());
}

// Before the answer the header counts the three listed names, but there are no cards and nothing
// to save, because the listed record holds names without bytes.
TEST_F(ReaderStateTest, WhileLoadingTheListedMessageShowsWithItsNames)
{
    reader->setShown(true);
    reader->setMessage(makeMessageRef(listed(7, QStringLiteral("Relatório"))));
    EXPECT_TRUE(reader->loadingDetails());
    EXPECT_EQ(reader->subject(), QStringLiteral("Relatório"));
    EXPECT_EQ(reader->bodyText(), QStringLiteral("Corpo guardado de Relatório"));
    EXPECT_TRUE(reader->showsAttachmentPanel());
    EXPECT_EQ(reader->attachmentHeader(), QStringLiteral("3 anexos"));
    EXPECT_FALSE(reader->canSaveAll());
    EXPECT_EQ(reader->attachmentModel()->rowCount(), 0);
}

TEST_F(ReaderStateTest, AFailedLoadShowsTheErrorAndARetryLoadsAgain)
{
    const MessageRef a = makeMessageRef(listed(1, QStringLiteral("A")));
    reader->setShown(true);
    reader->setMessage(a);
    loader.fail(0);
    settle();
    EXPECT_FALSE(reader->loadingDetails());
    EXPECT_EQ(reader->detailsError(), std::optional(QStringLiteral("Não foi possível carregar a mensagem completa.")));
    EXPECT_EQ(reader->subject(), QStringLiteral("A"));
    EXPECT_EQ(reader->attachmentHeader(), QStringLiteral("3 anexos"));

    // A retry has to ask for the load directly, since setting a message with the same identity
    // starts none. The old error goes away as soon as the retry begins, not only when it succeeds.
    reader->loadDetails();
    EXPECT_TRUE(reader->loadingDetails());
    EXPECT_FALSE(reader->detailsError());
    ASSERT_EQ(loader.calls.size(), 2);
    loader.succeed(1, detailsFor(*a, 1));
    settle();
    EXPECT_FALSE(reader->detailsError());
    EXPECT_EQ(reader->attachmentHeader(), QStringLiteral("1 anexo"));
    // One loaded attachment is not enough to offer saving all; the next test has two and gets the
    // offer.
    EXPECT_FALSE(reader->canSaveAll());
}

TEST_F(ReaderStateTest, ACopyWithTheSameIdentityKeepsDetailsAndTheRawChoice)
{
    const MessageRef a = makeMessageRef(listed(1, QStringLiteral("A")));
    reader->setShown(true);
    reader->setMessage(a);
    loader.succeed(0, detailsFor(*a, 2));
    settle();
    reader->setShowRaw(true);

    // What a move makes: a new record, same UID, subject and time.
    const MessageRef moved = makeMessageRef(a->copyWith({.folder = QStringLiteral("Arquivo")}));
    // The identity is made of UID, subject and time, here 1|A|09:15, and the folder is no part of
    // it. The moved copy therefore counts as the same message: no second load starts, and the raw
    // view stays on.
    reader->setMessage(moved);
    EXPECT_EQ(loader.calls.size(), 1);
    EXPECT_TRUE(reader->showRaw());
    EXPECT_EQ(reader->loadedAttachments().size(), 2);
    EXPECT_TRUE(reader->canSaveAll());
}

// The identity changes from 1|A|09:15 to 1|A2|09:15, so the raw choice made for the first message
// must not carry over and a second load starts.
TEST_F(ReaderStateTest, AnotherMessageReturnsToTheCleanViewAndLoads)
{
    reader->setShown(true);
    reader->setMessage(makeMessageRef(listed(1, QStringLiteral("A"))));
    reader->setShowRaw(true);
    // Same UID and time, another subject: another identity.
    reader->setMessage(makeMessageRef(listed(1, QStringLiteral("A2"))));
    EXPECT_FALSE(reader->showRaw());
    EXPECT_EQ(loader.calls.size(), 2);
}

// The details bring a source of their own, "fonte completa de A", so this would fail if the raw
// view took it from the loaded message instead of the listed record.
TEST_F(ReaderStateTest, RawViewShowsTheListedSourceEvenAfterTheFullLoad)
{
    const MessageRef a = makeMessageRef(listed(1, QStringLiteral("A")));
    reader->setShown(true);
    reader->setMessage(a);
    loader.succeed(0, detailsFor(*a, 0));
    settle();
    EXPECT_EQ(reader->bodyText(), QStringLiteral("Corpo completo de A"));
    reader->setShowRaw(true);
    EXPECT_EQ(reader->bodyText(), a->rawBody);
}

// Both messages are checked while their loads still wait, so what shows is the listed record. The
// tags go and the image adds no text. HTML made only of white space counts as none, and the plain
// body takes its place. These bodies are small enough to be turned into text at once, so the
// checks need no wait.
TEST_F(ReaderStateTest, HtmlShowsAsTextAndABlankHtmlFallsBackToTheBody)
{
    MailMessage html = listed(1, QStringLiteral("A"));
    html.htmlBody = QStringLiteral("<html><body><p>Olá <b>mundo</b></p><img src=\"http://x/y.png\"></body></html>");
    reader->setShown(true);
    reader->setMessage(makeMessageRef(html));
    EXPECT_TRUE(reader->showsHtml());
    EXPECT_EQ(reader->htmlText(), QStringLiteral("Olá mundo"));
    EXPECT_EQ(reader->bodyChunks()->text(), QStringLiteral("Olá mundo"));
    reader->setShowRaw(true);
    EXPECT_FALSE(reader->showsHtml());
    EXPECT_EQ(reader->bodyChunks()->text(), html.rawBody);

    MailMessage blank = listed(2, QStringLiteral("B"));
    blank.htmlBody = QStringLiteral("  \n ");
    reader->setMessage(makeMessageRef(blank));
    EXPECT_FALSE(reader->showsHtml());
    EXPECT_EQ(reader->bodyText(), blank.body);
    EXPECT_EQ(reader->bodyChunks()->text(), blank.body);
}

TEST_F(ReaderStateTest, ALargeHtmlBodyTurnsIntoTextOffTheUiThreadAndOnlyTheLatestShows)
{
    const auto largeHtml = [](const QString &word) {
        return QStringLiteral("<html><body>") + QStringLiteral("<p>%1 <b>texto</b></p>").arg(word).repeated(4000)
               + QStringLiteral("</body></html>");
    };
    MailMessage a = listed(1, QStringLiteral("A"));
    a.htmlBody = largeHtml(QStringLiteral("primeira"));
    MailMessage b = listed(2, QStringLiteral("B"));
    b.htmlBody = largeHtml(QStringLiteral("segunda"));
    // Each paragraph of A is 28 units, so 4000 of them and the outer tags make 112026. Should the
    // limit grow past that, this stops the test instead of letting it pass without the slow path.
    ASSERT_GT(a.htmlBody.size(), MessageReaderState::htmlReducedInPlaceLimit);
    QStringList shown;
    const QObject scope;  // ends the connection with the test's own variables
    // Records each text the view was given, not just the last, so the loop at the end can prove
    // that the first message's text never appeared even for a moment.
    QObject::connect(reader->bodyChunks(), &BodyChunkModel::textChanged, &scope,
                     [&] { shown.append(reader->bodyChunks()->text()); });

    // (Not shown: nothing loads, the listed messages are what shows.)
    reader->setMessage(makeMessageRef(a));
    // Nothing waits for the conversion: the body is empty meanwhile.
    EXPECT_TRUE(reader->preparingText());
    EXPECT_TRUE(reader->bodyChunks()->text().isEmpty());
    // A's conversion may still be running here; its result has to be dropped when it arrives.
    reader->setMessage(makeMessageRef(b));

    // The expected text comes from the same conversion, so this test is about which result lands
    // and when, not about how HTML becomes text.
    const QString expected = plainTextFromHtml(b.htmlBody);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->bodyChunks()->text() == expected; }, 10000));
    EXPECT_FALSE(reader->preparingText());
    EXPECT_EQ(reader->htmlText(), expected);
    QTest::qWait(200);  // the first conversion has long ended too
    EXPECT_EQ(reader->bodyChunks()->text(), expected);
    for (const QString &text : shown) EXPECT_FALSE(text.contains(QStringLiteral("primeira")));
}

// Hiding makes the running load stale, so its answer is not written even though the message is the
// same. Showing the reader again starts a second load without another setMessage() call.
TEST_F(ReaderStateTest, AHiddenReaderDropsItsLoadAndLoadsAgainWhenShown)
{
    const MessageRef a = makeMessageRef(listed(1, QStringLiteral("A")));
    reader->setShown(true);
    reader->setMessage(a);
    reader->setShown(false);
    loader.succeed(0, detailsFor(*a, 1));
    settle();
    EXPECT_FALSE(reader->loadedMessage());

    reader->setShown(true);
    ASSERT_EQ(loader.calls.size(), 2);
    loader.succeed(1, detailsFor(*a, 1));
    settle();
    EXPECT_TRUE(reader->loadedMessage());
}

TEST_F(ReaderStateTest, NoMessageClearsEverythingWithoutLoading)
{
    const MessageRef a = makeMessageRef(listed(1, QStringLiteral("A")));
    reader->setShown(true);
    reader->setMessage(a);
    loader.succeed(0, detailsFor(*a, 2));
    settle();
    reader->setMessage(nullptr);
    // Still the one load from before: clearing the message asks for nothing.
    EXPECT_EQ(loader.calls.size(), 1);
    EXPECT_FALSE(reader->hasMessage());
    EXPECT_FALSE(reader->loadedMessage());
    EXPECT_EQ(reader->attachmentModel()->rowCount(), 0);
    EXPECT_EQ(MessageReaderState::messageIdentity(nullptr), QString());
}

// The two actions take different records on purpose: archiving gets the record the list holds,
// while a reply gets the loaded one and so has the full body instead of the listed text.
TEST_F(ReaderStateTest, ArchiveTakesTheInputRecordAndReplyTheShownMessage)
{
    const MessageRef a = makeMessageRef(listed(1, QStringLiteral("A")));
    reader->setShown(true);
    reader->setMessage(a);
    loader.succeed(0, detailsFor(*a, 0));
    settle();
    reader->archive();
    reader->reply();
    ASSERT_EQ(archived.size(), 1);
    EXPECT_EQ(archived.first(), a);  // the very record of the list
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first()->body, QStringLiteral("Corpo completo de A"));
}

TEST_F(ReaderStateTest, ADraftIsShownButOffersNoReplyEvenOnceLoaded)
{
    ComposerDraft typed;
    typed.recipients = QStringLiteral("bruno@exemplo.com");
    typed.subject = QStringLiteral("Rascunho");
    typed.body = QStringLiteral("Ainda escrevendo");
    const MessageRef draft = makeMessageRef(
        draftMessage(typed, QStringLiteral("ana.souza@exemplo.com.br"), QDateTime::currentDateTime()));
    reader->setShown(true);
    reader->setMessage(draft);
    EXPECT_TRUE(reader->hasMessage());
    EXPECT_FALSE(reader->canReply());
    // The load succeeds, so the refusal below comes from the message being a draft and not from
    // missing details.
    loader.succeed(0, detailsFor(*draft, 0));
    settle();
    EXPECT_FALSE(reader->canReply());
    // Called although canReply() is false: reply() holds back by itself, so a caller that did not
    // ask first still starts no reply.
    reader->reply();
    EXPECT_TRUE(replies.isEmpty());

    // The same reader offers a reply again for an ordinary message, even before its details
    // arrive, and none once there is no message.
    reader->setMessage(makeMessageRef(listed(1, QStringLiteral("A"))));
    EXPECT_TRUE(reader->canReply());
    reader->setMessage(nullptr);
    EXPECT_FALSE(reader->canReply());
}

// The parts are joined with a bar in this order, and the time is the listed text as it stands.
// Changing which parts count would change when the reader keeps its details and when it loads
// again.
TEST(ReaderIdentity, IsUidSubjectAndTime)
{
    MailMessage m = listed(42, QStringLiteral("Oi"));
    EXPECT_EQ(MessageReaderState::messageIdentity(&m), QStringLiteral("42|Oi|09:15"));
}

} // namespace
