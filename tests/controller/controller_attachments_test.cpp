// The reader's attachment actions run through the controller: saving into
// the download directory with their snack bars, and opening with the warning
// for executable types on the home screen's confirmation dialog.

#include "controller_fakes.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds an attachment held in memory. The type defaults to PDF, so tests where it matters have to
// pass their own.
MailAttachment attachmentNamed(const QString &name, QByteArray bytes, QString type = QStringLiteral("application/pdf"))
{
    MailAttachment attachment;
    attachment.fileName = name;
    attachment.mimeType = std::move(type);
    attachment.bytes = std::move(bytes);
    return attachment;
}

} // namespace

TEST(ControllerAttachments, SavesOneAndAllIntoTheDownloadDirectory)
{
    // A real directory, since the files are read back from disk. Declared before the harness, it
    // is destroyed after it and removes its contents.
    QTemporaryDir downloads;
    ASSERT_TRUE(downloads.isValid());
    ControllerHarness h;
    h.downloadDirectory = downloads.path();

    const std::optional<QString> saved =
        runTask(h.controller->downloadAttachment(attachmentNamed(QStringLiteral("proposta.pdf"), "%PDF-1.4")));
    ASSERT_TRUE(saved);
    QFile file(*saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4"));
    EXPECT_EQ(h.screen.snackTexts().last(), QStringLiteral("proposta.pdf salvo em ") + downloads.path());

    // The first "proposta.pdf" is still there, so the new one must become "proposta-1.pdf" instead
    // of replacing it. The snack bar counts both attachments rather than naming them.
    runTask(h.controller->downloadAllAttachments({attachmentNamed(QStringLiteral("proposta.pdf"), "a"),
                                                  attachmentNamed(QStringLiteral("nota.txt"), "b")}));
    EXPECT_EQ(h.screen.snackTexts().last(), QStringLiteral("2 anexos salvos em ") + downloads.path());
    EXPECT_TRUE(QFile::exists(QDir(downloads.path()).filePath(QStringLiteral("proposta-1.pdf"))));
}

TEST(ControllerAttachments, AnExecutableIsOpenedOnlyAfterTheWarningIsAccepted)
{
    for (const bool accepted : {false, true}) {
        // A new harness for each answer starts the dialog and opener counts at zero.
        ControllerHarness h;
        h.screen.confirmationAnswer = accepted;
        runTask(h.controller->openAttachment(attachmentNamed(QStringLiteral("instalar.exe"), "MZ",
                                                             QStringLiteral("application/octet-stream"))));
        // The warning appears whatever the answer, but the path reaches the opener just when it is
        // yes: no opened paths for false, one for true.
        EXPECT_EQ(h.screen.confirmations.size(), 1);
        EXPECT_EQ(h.opener.openedPaths.size(), accepted ? 1 : 0);
    }
}
