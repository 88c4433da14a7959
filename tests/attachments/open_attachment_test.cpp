/*
 * Follows an attachment from the request to open it to a preview, a warning or the system's
 * opener. The dialogs are fakes that log their kind and the file name, and the screen and opener
 * record their calls, so a test can tell which way was taken. Files for the system are first
 * copied into a private directory below temporaryBase, which tests inspect or make impossible to
 * create. The remaining tests cover the messages and download offer after a failure, a screen
 * closed midway, text decoding and the wording of the warning.
 */
#include "attachment_fakes.h"
#include "attachment_test_support.h"

#include "attachments/open_attachment.h"
#include "support/run_task.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Entry = HomeScreen::SnackEntry;

class OpenAttachmentTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    FakeHomeScreen screen;
    FakeFileOpener opener;
    QObject controller;
    QString temporaryBase = QDir(temp.path()).filePath("tmp");
    QString downloads = QDir(temp.path()).filePath("Downloads");

    // One entry for each dialog shown, such as "confirm setup.exe", in the order of showing.
    QStringList shownDialogs;
    // By default the warning is refused, so a test must opt in to open an executable.
    bool confirmAnswer = false;

    AttachmentActionContext context()
    {
        AttachmentActionContext result;
        result.owner = &controller;
        result.screen = &screen;
        result.opener = &opener;
        result.standardLocations = [dir = downloads](QStandardPaths::StandardLocation location) {
            return location == QStandardPaths::DownloadLocation ? dir : QString();
        };
        result.temporaryBase = temporaryBase;
        return result;
    }

    AttachmentOpenDialogs dialogs()
    {
        // The lambdas are matched to the fields by position: image, text, then the confirmation.
        // They finish without suspending, so they do not use their captured this after the dialogs
        // object is gone.
        return {
            [this](MailAttachment a) -> QCoro::Task<> {
                shownDialogs << "image " + a.fileName;
                co_return;
            },
            [this](MailAttachment a) -> QCoro::Task<> {
                shownDialogs << "text " + a.fileName;
                co_return;
            },
            [this](MailAttachment a) -> QCoro::Task<bool> {
                shownDialogs << "confirm " + a.fileName;
                co_return confirmAnswer;
            },
        };
    }

    // Takes context() and dialogs() anew at each call, so changes to temporaryBase or
    // opener.result made before it are seen.
    void open(const MailAttachment &attachment) { runTask(openAttachment(context(), attachment, dialogs())); }
};

} // namespace

TEST_F(OpenAttachmentTest, PreviewsOrHandsOverByType)
{
    struct Case {
        const char *label;
        MailAttachment attachment;
        QStringList dialogs;
        bool handedToSystem;
    };
    // The long text is one byte above maxTextPreviewBytes, the smallest size that is no longer
    // previewed. The executable ends with its dialog, because confirmAnswer is false.
    const QList<Case> cases = {
        {"png is previewed", attachmentNamed("foto.png", "png", "image/png"), {"image foto.png"}, false},
        {"tiff goes to the system", attachmentNamed("scan.tif", "tif", "image/tiff"), {}, true},
        {"small text is previewed", attachmentNamed("leia.txt", "oi", "text/plain"), {"text leia.txt"}, false},
        {"json is previewed", attachmentNamed("dados.json", "{}", "application/json"), {"text dados.json"}, false},
        {"text above the limit goes to the system",
         attachmentNamed("log.txt", QByteArray(MailAttachment::maxTextPreviewBytes + 1, 'x'), "text/plain"), {}, true},
        {"pdf goes to the system", attachmentNamed("doc.pdf", "pdf", "application/pdf"), {}, true},
        {"executable asks first", attachmentNamed("setup.exe", "MZ"), {"confirm setup.exe"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The records belong to the fixture and live through the whole loop, so each case must
        // start with them empty.
        shownDialogs.clear();
        opener.calls.clear();
        screen.snacks.clear();
        open(c.attachment);
        EXPECT_EQ(shownDialogs, c.dialogs);
        EXPECT_EQ(opener.calls.size(), c.handedToSystem ? 1 : 0);
        // The one snack bar is the "Preparando" message, which belongs to the way through the
        // system; previews and a refused warning show none.
        EXPECT_EQ(screen.snacks.size(), c.handedToSystem ? 1 : 0);
    }
}

TEST_F(OpenAttachmentTest, CancelledWarningLeavesNoTrace)
{
    confirmAnswer = false;
    open(attachmentNamed("setup.exe", "MZ"));
    EXPECT_EQ(shownDialogs, QStringList({"confirm setup.exe"}));
    EXPECT_TRUE(screen.snacks.isEmpty());
    EXPECT_TRUE(opener.calls.isEmpty());
    // Even the base directory is missing, which proves that nothing is copied before the user has
    // answered.
    EXPECT_FALSE(QFileInfo::exists(temporaryBase));
}

TEST_F(OpenAttachmentTest, ConfirmedExecutableIsCopiedPrivatelyAndHandedOver)
{
    confirmAnswer = true;
    const MailAttachment attachment = attachmentNamed("setup.exe", "MZ payload", "application/x-msdownload");
    open(attachment);
    // The same attachment is opened twice to see that the second copy does not reuse or replace
    // the first, which another program may still have open.
    open(attachment);

    // One message for each opening: a successful hand-over adds nothing after "Preparando".
    ASSERT_EQ(screen.snacks.size(), 2);
    EXPECT_EQ(screen.snacks[0].text, "Preparando setup.exe...");
    EXPECT_EQ(screen.snacks[0].entry, Entry::hideCurrentFirst);
    EXPECT_EQ(screen.snacks[0].duration, HomeScreen::standardSnackDuration);

    ASSERT_EQ(opener.calls.size(), 2);
    EXPECT_NE(opener.calls[0].path, opener.calls[1].path);  // each opening gets its own copy
    for (const FakeFileOpener::Call &call : opener.calls) {
        EXPECT_EQ(call.mimeType, "application/x-msdownload");
        EXPECT_EQ(fileContents(call.path), "MZ payload");
        const QString directory = QFileInfo(call.path).absolutePath();
        // The copy lies exactly two levels down, as base, private directory, file; the base is not
        // the directory whose mode is checked below.
        EXPECT_EQ(QFileInfo(directory).absolutePath(), QDir(temporaryBase).absolutePath());
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(directory).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST_F(OpenAttachmentTest, FailedOpeningOffersTheDownload)
{
    struct Case {
        const char *label;
        QString message;
        QString expected;
    };
    // A message made only of white space counts as no message and gets the general text, as an
    // empty one does; any other text is shown as it is.
    const QList<Case> cases = {
        {"blank message", " \n\t", "Nenhum aplicativo disponível para abrir este arquivo."},
        {"empty message", "", "Nenhum aplicativo disponível para abrir este arquivo."},
        {"own message", "Sem permissão para abrir", "Sem permissão para abrir"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        screen.snacks.clear();
        opener.result = {false, c.message};
        open(attachmentNamed("planilha.ods", "ods", "application/vnd.oasis.opendocument.spreadsheet"));
        // The first snack bar is "Preparando" and the second the failure, which queues behind it.
        ASSERT_EQ(screen.snacks.size(), 2);
        const FakeHomeScreen::Snack &failure = screen.snacks[1];
        EXPECT_EQ(failure.text, c.expected);
        EXPECT_EQ(failure.entry, Entry::queueBehindCurrent);
        ASSERT_TRUE(failure.action);
        EXPECT_EQ(failure.action->label, "BAIXAR");
    }

    // "BAIXAR" saves into the download directory and says so.
    screen.snacks.last().action->onPressed();
    // The action only starts the download and returns, so the event loop must run until the third
    // snack bar appears, for ten seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.snacks.size() >= 3; }, 10000));
    ASSERT_EQ(screen.snacks.size(), 3);
    EXPECT_EQ(screen.snacks[2].text, "planilha.ods salvo em " + QDir::toNativeSeparators(downloads));
    EXPECT_EQ(fileContents(QDir(downloads).filePath("planilha.ods")), "ods");
}

TEST_F(OpenAttachmentTest, CopyThatCannotBeWrittenIsReported)
{
    writeFile(QDir(temp.path()).filePath("plain-file"), "x");
    // The base would lie below a plain file, so creating it fails before there is any copy to hand
    // over.
    temporaryBase = QDir(temp.path()).filePath("plain-file/tmp");
    open(attachmentNamed("doc.pdf", "pdf", "application/pdf"));
    ASSERT_EQ(screen.snacks.size(), 2);
    EXPECT_EQ(screen.snacks[0].text, "Preparando doc.pdf...");
    EXPECT_TRUE(screen.snacks[1].text.startsWith("Falha ao abrir anexo: ")) << screen.snacks[1].text.toStdString();
    // This failure comes from writing the copy and not from the opener, which was never called.
    EXPECT_EQ(screen.snacks[1].entry, Entry::queueBehindCurrent);
    EXPECT_TRUE(opener.calls.isEmpty());
}

TEST_F(OpenAttachmentTest, ClosedScreenStopsBeforeHandingOver)
{
    // The call runs at once up to its first wait, which is why "Preparando" is already recorded
    // when the screen is hidden on the next line.
    auto task = openAttachment(context(), attachmentNamed("doc.pdf", "pdf", "application/pdf"), dialogs());
    screen.shown = false;
    runTask(std::move(task));
    EXPECT_TRUE(opener.calls.isEmpty());
    EXPECT_EQ(screen.snacks.size(), 1);  // only "Preparando", shown before the wait
}

TEST(DecodeAttachmentText, UsesTheDeclaredCharset)
{
    // In ISO-8859-1 the bytes E7 and E3 are "ç" and "ã"; read as UTF-8 the same bytes would be
    // malformed, so the right result proves that the charset was used.
    MailAttachment latin1 = attachmentNamed("nota.txt", QByteArray("a\xe7\xe3o"), "text/plain");
    latin1.charset = "iso-8859-1";
    EXPECT_EQ(decodeAttachmentText(latin1), QString::fromUtf8("ação"));

    // The charset is left as the record has it by default, and the text must then be read as
    // UTF-8.
    MailAttachment utf8 = attachmentNamed("nota.txt", QString::fromUtf8("ação").toUtf8(), "text/plain");
    EXPECT_EQ(decodeAttachmentText(utf8), QString::fromUtf8("ação"));
}

TEST_F(OpenAttachmentTest, WithoutAWarningDialogNothingUnsafeOpens)
{
    AttachmentOpenDialogs withoutWarning = dialogs();
    // A missing dialog counts as a refusal: with nobody to ask, the file is neither copied nor
    // handed over, and no message appears.
    withoutWarning.confirmUnsafe = nullptr;
    runTask(openAttachment(context(), attachmentNamed("instalar.sh", "#!/bin/sh"), withoutWarning));
    EXPECT_TRUE(opener.calls.isEmpty());
    EXPECT_TRUE(screen.snacks.isEmpty());
}

TEST(UnsafeAttachmentConfirmation, NamesTheFileAndOffersBothChoices)
{
    // Only builds the texts and shows nothing, so it needs no screen. The file name is put at the
    // start of the warning sentence.
    const MailHomeScreen::Confirmation warning = unsafeAttachmentConfirmation(attachmentNamed("instalar.sh"));
    EXPECT_EQ(warning.icon, "warning_amber");
    EXPECT_EQ(warning.title, "Arquivo potencialmente perigoso");
    EXPECT_EQ(warning.text, "instalar.sh pode executar ações no seu dispositivo. Abra somente se você confia no remetente.");
    EXPECT_EQ(warning.cancelLabel, "Cancelar");
    EXPECT_EQ(warning.confirmLabel, "Abrir mesmo assim");
}
