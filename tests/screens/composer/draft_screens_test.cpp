// Drafts in the real window: whatever way the composer closes without
// sending, what was typed is in "Rascunhos" and opens in the composer again;
// an empty composer leaves nothing and sending a draft removes it.

#include "harness/forms_screen_test.h"
#include "screens/list/message_list_model.h"
#include "sending/composer_draft.h"
#include "storage/stored_message.h"

#include <QFile>

#include <functional>

namespace {

// Writes messages through the real composer and checks the drafts that result from three sides:
// the controller's message list, what the storage was given, and what the composer shows when a
// draft is opened again. A test calls start, opens a composer and lets writeMessage fill it; after
// the composer closes, reopenFirstDraft and expectWrittenMessage show that the same text and
// attachment come back. The strings typed by the one helper are repeated in the other, so they
// must change together. An ASSERT inside a helper returns from that helper alone, and the test
// itself goes on.
class DraftsScreen : public FormsScreen {
protected:
    void SetUp() override
    {
        FormsScreen::SetUp();
        restoreWith({ana}, {screenMessage(3, QStringLiteral("Carla Dias"), QStringLiteral("Proposta"),
                                          QStringLiteral("Segue a proposta revisada."))});
    }
    // Types a message with an attachment into a just opened composer.
    void writeMessage(const QString &attachment)
    {
        ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
        // The "; " after the address must come back when the draft is reopened, although the
        // draft's row shows the bare address.
        typeInto(QStringLiteral("composerRecipientsInput"), QStringLiteral("bruno@exemplo.com; "));
        typeInto(QStringLiteral("composerSubjectInput"), QStringLiteral("Relatório de março"));
        typeInto(QStringLiteral("composerBody"), QStringLiteral("Primeira linha"));
        key(Qt::Key_Return);
        // typeText names no field: the text goes where the focus is, so the body must still have
        // it. With the Return before it the body reads "Primeira linha", a line break, then this.
        typeText(QStringLiteral("segunda, com acentuação"));
        picker->fileAnswers = {{attachment}};
        click(QStringLiteral("composerAttach"));
        // Closing before the chip is there could save the draft without its attachment.
        ASSERT_TRUE(waitFor(QStringLiteral("attachmentChip0")));
    }
    MessageList drafts() const
    {
        // Reads the controller's state, not the rows on screen, so the count holds whichever
        // folder is selected.
        MessageList found;
        for (const MessageRef &m : controller()->state().messages)
            if (m->folder == FolderNames::drafts) found.append(m);
        return found;
    }
    // Shows "Rascunhos" and opens its first row.
    void reopenFirstDraft()
    {
        ASSERT_FALSE(drafts().isEmpty());
        home()->selectFolder(FolderNames::drafts);
        const QString row = QStringLiteral("messageRow_") + MessageListModel::rowKey(*drafts().first());
        ASSERT_TRUE(waitFor(row));
        click(row);
        ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    }
    void expectWrittenMessage(const QString &attachment)
    {
        EXPECT_EQ(textOf(QStringLiteral("composerRecipientsInput")), QStringLiteral("bruno@exemplo.com; "));
        EXPECT_EQ(textOf(QStringLiteral("composerSubjectInput")), QStringLiteral("Relatório de março"));
        EXPECT_EQ(textOf(QStringLiteral("composerBody")), QStringLiteral("Primeira linha\nsegunda, com acentuação"));
        ASSERT_TRUE(waitFor(QStringLiteral("attachmentChip0")));
        EXPECT_EQ(find(QStringLiteral("attachmentChip0"))->property("fileName").toString(),
                  QFileInfo(attachment).fileName());
    }
    void closeComposer()
    {
        click(QStringLiteral("composerClose"));
        ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));
    }
};

} // namespace

TEST_F(DraftsScreen, ATapOutsideEscAndTheCloseButtonEachLeaveTheMessageInRascunhos)
{
    start({1100, 900});
    // The tap at (30, 30) counts as outside because a window of 1100 by 900 leaves that corner
    // free of the sheet.
    const struct {
        const char *way;
        std::function<void()> dismiss;
    } ways[] = {
        {"tap outside", [this] { QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30)); }},
        {"Esc", [this] { key(Qt::Key_Escape); }},
        {"close button", [this] { click(QStringLiteral("composerClose")); }},
    };
    int round = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        home()->selectFolder(FolderNames::inbox);
        click(QStringLiteral("composeButton"));
        // Raised after use, so the three rounds attach relatorio-0.pdf to relatorio-2.pdf while
        // round reads 1 to 3 further down. A chip left over from an earlier round would show the
        // wrong name.
        const QString attachment = existingFile(QStringLiteral("relatorio-%1.pdf").arg(round++));
        writeMessage(attachment);
        way.dismiss();
        ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));
        ASSERT_EQ(drafts().size(), 1);

        reopenFirstDraft();
        expectWrittenMessage(attachment);
        if (round == 1) {
            screenshot(QStringLiteral("composer-draft-reopened-light"));
            home()->selectFolder(FolderNames::drafts);
        }
        closeComposer();
        ASSERT_EQ(drafts().size(), 1);  // reopened and closed: still the one draft
        const MessageRef row = drafts().first();
        // In the drafts folder the sender field holds the recipient, without the separator that
        // was typed.
        EXPECT_EQ(row->sender, QStringLiteral("bruno@exemplo.com"));
        EXPECT_EQ(row->subject, QStringLiteral("Relatório de março"));
        if (round == 1) screenshot(QStringLiteral("drafts-folder-light"));
        // Without this the next round would count two drafts where it expects one.
        controller()->deleteMessageLocally(row);
    }
}

TEST_F(DraftsScreen, AnEmptyComposerLeavesNothingAndAReplyClosedUntouchedNeither)
{
    start({1100, 900});
    click(QStringLiteral("composeButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    // Two spaces are not content: a subject of blanks must leave no draft either.
    typeInto(QStringLiteral("composerSubjectInput"), QStringLiteral("  "));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));

    home()->openRow(0);
    click(QStringLiteral("readerReply"));
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    closeComposer();
    // Nothing signals that a draft was not saved, so a fixed pause gives a late save time to
    // happen before the checks.
    QTest::qWait(300);
    EXPECT_TRUE(drafts().isEmpty());
    // Goes through all the saved states, so a draft that was stored and then removed again would
    // be noticed too.
    for (const SavedState &saved : storage->persisted)
        for (const MailMessage &m : saved.messages) EXPECT_NE(m.folder, FolderNames::drafts);
}

TEST_F(DraftsScreen, ClosingTheWindowKeepsTheDraftForTheNextStart)
{
    start({1100, 900});
    click(QStringLiteral("composeButton"));
    const QString attachment = existingFile(QStringLiteral("planilha de custos.xlsx"));
    writeMessage(attachment);
    window()->close();  // at once, before the pause after typing has passed
    QTest::qWait(100);
    session.reset();
    ASSERT_FALSE(storage->persisted.isEmpty());

    // The next start reads what the last save wrote, through its stored form.
    SavedState saved = storage->persisted.last();
    saved.messages = listFromJson(listToJson(saved.messages));
    // The lists kept per account make the same trip through JSON, so neither copy can carry over a
    // field that the stored form lacks.
    for (auto &list : saved.accountMessages) list = listFromJson(listToJson(list));
    storage->toRestore.state = saved;
    storage->persisted.clear();
    start({1100, 900});
    reopenFirstDraft();
    expectWrittenMessage(attachment);
    closeComposer();
}

TEST_F(DraftsScreen, AMissingAttachmentIsShownAndRefusedAndSendingTheDraftRemovesIt)
{
    start({1100, 900});
    click(QStringLiteral("composeButton"));
    const QString attachment = existingFile(QStringLiteral("ata.pdf"));
    writeMessage(attachment);
    closeComposer();
    ASSERT_TRUE(QFile::remove(attachment));

    reopenFirstDraft();
    ASSERT_TRUE(waitFor(QStringLiteral("attachmentMissing")));
    EXPECT_EQ(textOf(QStringLiteral("attachmentMissing")), QStringLiteral("Arquivo não encontrado"));
    screenshot(QStringLiteral("composer-draft-missing-attachment-light"));
    click(QStringLiteral("composerSend"));
    ASSERT_TRUE(waitFor(QStringLiteral("composerError")));
    EXPECT_EQ(textOf(QStringLiteral("composerError")),
              QStringLiteral("O anexo ata.pdf não foi encontrado. Remova-o antes de enviar."));
    EXPECT_TRUE(sender->sends.isEmpty());

    click(findAll(QStringLiteral("attachmentRemove")).first());
    // The missing file blocks sending, so the second click waits until its chip is gone.
    ASSERT_TRUE(waitGone(QStringLiteral("attachmentChip0")));
    click(QStringLiteral("composerSend"));
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));
    ASSERT_EQ(sender->sends.size(), 1);
    EXPECT_EQ(sender->sends[0].draft.body, QStringLiteral("Primeira linha\nsegunda, com acentuação"));
    EXPECT_TRUE(drafts().isEmpty());
    EXPECT_EQ(controller()->state().messages.first()->folder, FolderNames::sent);
    home()->selectFolder(FolderNames::drafts);
    // The bare prefix matches rows of any key, so an empty result means the list shows no message.
    ASSERT_TRUE(QTest::qWaitFor([this] { return findAll(QStringLiteral("messageRow_")).isEmpty(); }, 3000));
    screenshot(QStringLiteral("drafts-folder-empty-after-send-light"));
}

// Chosen on the search page, a draft does what its row does.
TEST_F(DraftsScreen, ADraftChosenOnTheSearchPageReopensInTheComposer)
{
    start({1100, 900});
    click(QStringLiteral("composeButton"));
    const QString attachment = existingFile(QStringLiteral("orcamento.pdf"));
    writeMessage(attachment);
    closeComposer();
    ASSERT_EQ(drafts().size(), 1);

    home()->selectFolder(FolderNames::drafts);
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor(QStringLiteral("searchPage")));
    // The word is in the draft's subject and not in the restored message, so exactly one result is
    // expected.
    typeText(QStringLiteral("março"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findAll(QStringLiteral("searchResult_")).size() == 1; }, 2000));
    // The page takes clicks once it has slid in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item(QStringLiteral("homeStack"))->property("busy").toBool(); }, 2000));
    click(findAll(QStringLiteral("searchResult_")).first());

    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    EXPECT_TRUE(waitGone(QStringLiteral("searchPage")));
    expectWrittenMessage(attachment);
    screenshot(QStringLiteral("composer-draft-from-search-light"));
    closeComposer();
    EXPECT_EQ(drafts().size(), 1);
}

// Beside the list, a selected draft shows without "Responder": it is the
// user's own message, and its row opens it in the composer.
TEST_F(DraftsScreen, TheReaderPaneOffersNoReplyForADraft)
{
    start({1100, 900});
    click(QStringLiteral("composeButton"));
    writeMessage(existingFile(QStringLiteral("ata.pdf")));
    closeComposer();

    home()->selectFolder(FolderNames::drafts);  // selects its first message
    // The subject may not exist yet while the pane is filling, so its presence is checked before
    // its text.
    const auto draftShown = [&] {
        return find(QStringLiteral("readerSubject"))
            && textOf(QStringLiteral("readerSubject")) == QStringLiteral("Relatório de março");
    };
    ASSERT_TRUE(QTest::qWaitFor(draftShown, 3000));
    // The archive button shows that the reader's buttons are built, so the missing reply button
    // below is not just a late one.
    EXPECT_NE(find(QStringLiteral("readerArchive")), nullptr);
    EXPECT_EQ(find(QStringLiteral("readerReply")), nullptr);
    screenshot(QStringLiteral("reader-draft-without-reply-light"));
    key(Qt::Key_R, Qt::ControlModifier);
    // Passes by running into its limit of 500 ms: the shortcut must not open what the button does
    // not offer.
    EXPECT_FALSE(waitOpened(QStringLiteral("composerSheet"), 500));

    home()->selectFolder(FolderNames::inbox);
    EXPECT_TRUE(waitFor(QStringLiteral("readerReply")));
}
