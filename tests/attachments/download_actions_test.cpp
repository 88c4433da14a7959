/*
 * Drives the download actions from start to end, with real files but with a fake home screen and a
 * fake file opener that record what they are told. The fixture's context() ties these together
 * with an owner object and a download directory inside the temporary one. A test starts an action,
 * lets runTask() finish it, and then compares the files on disk with the recorded snack bars. Some
 * tests change the screen or start a second save between those two steps, while the first save is
 * under way.
 */
#include "attachment_fakes.h"
#include "attachment_test_support.h"

#include "attachments/download_actions.h"
#include "support/run_task.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Entry = HomeScreen::SnackEntry;

class DownloadActionsTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    FakeHomeScreen screen;
    FakeFileOpener opener;
    // Held by pointer so that a test can destroy the owner while a save is still running.
    std::unique_ptr<QObject> controller = std::make_unique<QObject>();
    // Declared after temp, whose path it needs. context() copies the value, so breakDownloads()
    // has an effect only on contexts made after it.
    QString downloads = QDir(temp.path()).filePath("Downloads");

    AttachmentActionContext context()
    {
        AttachmentActionContext result;
        result.owner = controller.get();
        result.screen = &screen;
        result.opener = &opener;
        result.standardLocations = [dir = downloads](QStandardPaths::StandardLocation location) {
            return location == QStandardPaths::DownloadLocation ? dir : QString();
        };
        result.temporaryBase = QDir(temp.path()).filePath("tmp");
        return result;
    }

    // A download directory that cannot be created.
    void breakDownloads()
    {
        // The plain file takes the place of a parent directory, which makes creation fail whatever
        // permissions the user has.
        writeFile(QDir(temp.path()).filePath("plain-file"), "x");
        downloads = QDir(temp.path()).filePath("plain-file/Downloads");
    }
};

} // namespace

TEST_F(DownloadActionsTest, SavedFileIsAnnouncedWithAnOpenAction)
{
    const MailAttachment attachment = attachmentNamed("relatório.pdf", "pdf bytes", "application/pdf");
    const auto first = runTask(downloadAttachment(context(), attachment));
    const auto second = runTask(downloadAttachment(context(), attachment));

    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, QDir(downloads).filePath("relatório.pdf"));
    EXPECT_EQ(*second, QDir(downloads).filePath("relatório-1.pdf"));
    EXPECT_EQ(fileContents(*second), "pdf bytes");

    ASSERT_EQ(screen.snacks.size(), 2);
    // The text names the attachment, not the unique name written.
    const FakeHomeScreen::Snack &snack = screen.snacks[1];
    EXPECT_EQ(snack.text, "relatório.pdf salvo em " + QDir::toNativeSeparators(downloads));
    EXPECT_EQ(snack.entry, Entry::hideCurrentFirst);
    ASSERT_TRUE(snack.action);
    EXPECT_EQ(snack.action->label, "ABRIR");

    // Saving alone opens nothing; the opener is reached only through the snack bar's action.
    EXPECT_TRUE(opener.calls.isEmpty());
    snack.action->onPressed();
    ASSERT_EQ(opener.calls.size(), 1);
    // The action must open the file really written, "relatório-1.pdf", although the message shows
    // the plain name; going by the message would open the first copy.
    EXPECT_EQ(opener.calls[0].path, *second);
    EXPECT_EQ(opener.calls[0].mimeType, "application/pdf");
}

TEST_F(DownloadActionsTest, FailedSaveIsQueuedWithTheError)
{
    breakDownloads();
    const auto saved = runTask(downloadAttachment(context(), attachmentNamed("nota.txt")));
    EXPECT_FALSE(saved);
    ASSERT_EQ(screen.snacks.size(), 1);
    EXPECT_TRUE(screen.snacks[0].text.startsWith("Falha ao baixar nota.txt: ")) << screen.snacks[0].text.toStdString();
    EXPECT_TRUE(screen.snacks[0].text.contains(QDir::toNativeSeparators(downloads)));
    // An error waits its turn behind the current snack bar, while a success message replaces it.
    EXPECT_EQ(screen.snacks[0].entry, Entry::queueBehindCurrent);
    EXPECT_EQ(screen.snacks[0].duration, HomeScreen::standardSnackDuration);
    EXPECT_FALSE(screen.snacks[0].action);
    EXPECT_EQ(entriesOf(temp.path()), QStringList({"plain-file"}));
}

TEST_F(DownloadActionsTest, ClosedScreenStillGetsTheFileButNoMessage)
{
    enum class Closing { screenHidden, controllerDestroyed };
    for (Closing closing : {Closing::screenHidden, Closing::controllerDestroyed}) {
        SCOPED_TRACE(int(closing));
        screen.shown = true;
        // A new owner for each round, because context() needs a living one when the save starts.
        controller = std::make_unique<QObject>();
        // The save suspends on its worker thread; the screen goes away meanwhile.
        auto task = downloadAttachment(context(), attachmentNamed("a.txt", "abc"));
        // The task cannot resume before runTask() runs the event loop, so the change falls between
        // the start of the save and its message.
        if (closing == Closing::screenHidden) screen.shown = false;
        else controller.reset();
        // The path is still returned: losing the screen silences the message but does not cancel
        // the save.
        const auto saved = runTask(std::move(task));
        ASSERT_TRUE(saved);
        EXPECT_EQ(fileContents(*saved), "abc");
        EXPECT_TRUE(screen.snacks.isEmpty());
    }
}

TEST_F(DownloadActionsTest, SaveAllReportsProgressThenTheCount)
{
    const QList<MailAttachment> attachments = {
        attachmentNamed("a.txt", "1"), attachmentNamed("a.txt", "2"), attachmentNamed("b.pdf", "3")};
    runTask(downloadAllAttachments(context(), attachments));

    EXPECT_EQ(entriesOf(downloads), QStringList({"a-1.txt", "a.txt", "b.pdf"}));
    // Files are saved in list order, so the first "a.txt" keeps the plain name and the second one,
    // with content "2", gets the number.
    EXPECT_EQ(fileContents(QDir(downloads).filePath("a-1.txt")), "2");
    ASSERT_EQ(screen.snacks.size(), 2);
    EXPECT_EQ(screen.snacks[0].text, "Baixando 3 anexos...");
    EXPECT_EQ(screen.snacks[0].entry, Entry::hideCurrentFirst);
    EXPECT_EQ(screen.snacks[0].duration, std::chrono::seconds(30));
    EXPECT_EQ(screen.snacks[1].text, "3 anexos salvos em " + QDir::toNativeSeparators(downloads));
    // Hides the progress message first; queued instead, the result could wait up to the 30 seconds
    // that the progress is allowed to stay.
    EXPECT_EQ(screen.snacks[1].entry, Entry::hideCurrentFirst);
    EXPECT_EQ(screen.snacks[1].duration, HomeScreen::standardSnackDuration);
}

TEST_F(DownloadActionsTest, SaveAllOfNothingDoesNothing)
{
    runTask(downloadAllAttachments(context(), {}));
    EXPECT_TRUE(screen.snacks.isEmpty());
    // Even the download directory is not created when there is nothing to put in it.
    EXPECT_FALSE(QFileInfo::exists(downloads));
}

TEST_F(DownloadActionsTest, SaveAllStopsAtTheFirstFailureAndKeepsEarlierFiles)
{
    // With the limit of 4096 bytes the first file fits and the second, at 65536, does not. The
    // third would fit, so its absence shows that the loop stopped.
    const QList<MailAttachment> attachments = {
        attachmentNamed("pequeno.txt", "ok"), attachmentNamed("grande.bin", QByteArray(64 * 1024, 'x')),
        attachmentNamed("depois.txt", "never")};
    {
        FileSizeLimit limit(4096);
        runTask(downloadAllAttachments(context(), attachments));
    }
    EXPECT_EQ(entriesOf(downloads), QStringList({"pequeno.txt"}));
    ASSERT_EQ(screen.snacks.size(), 2);
    EXPECT_EQ(screen.snacks[0].text, "Baixando 3 anexos...");
    EXPECT_TRUE(screen.snacks[1].text.startsWith("Falha ao baixar os anexos: ")) << screen.snacks[1].text.toStdString();
    EXPECT_EQ(screen.snacks[1].entry, Entry::queueBehindCurrent);
    EXPECT_EQ(screen.hideCalls, 0);  // the progress snack bar is not hidden first
}

TEST_F(DownloadActionsTest, SaveAllWithBrokenDirectoryReportsTheFailure)
{
    breakDownloads();
    runTask(downloadAllAttachments(context(), {attachmentNamed("a.txt")}));
    // The progress message comes before the directory is prepared, so there are two snack bars
    // although nothing could be saved.
    ASSERT_EQ(screen.snacks.size(), 2);
    EXPECT_TRUE(screen.snacks[1].text.startsWith("Falha ao baixar os anexos: "));
}

TEST_F(DownloadActionsTest, SimultaneousSavesOfOneNameGetTheirOwnFiles)
{
    // Both saves are started before either is awaited, so their workers may look for a free name
    // at the same time.
    auto first = downloadAttachment(context(), attachmentNamed("foto.jpg", "first"));
    auto second = downloadAttachment(context(), attachmentNamed("foto.jpg", "second"));
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));
    ASSERT_TRUE(a && b);
    // Which of the two gets the plain name depends on timing, so the test asks only for different
    // paths and the right bytes in each.
    EXPECT_NE(*a, *b);
    EXPECT_EQ(fileContents(*a), "first");
    EXPECT_EQ(fileContents(*b), "second");
}
