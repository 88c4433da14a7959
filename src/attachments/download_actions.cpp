/*
 * Saves attachments into the download directory and reports the outcome on the home screen's snack
 * bar. Both coroutines look up the directory first, then hand the bytes to writeAttachmentFile,
 * which does the disk work on a worker thread. A std::exception from either step becomes a message
 * instead of reaching the caller. Since the controller can disappear during an await,
 * screenShown() is asked again before a snack bar that follows one.
 */
#include "attachments/download_actions.h"

#include "attachments/error_text.h"
#include "attachments/system_file_opener.h"
#include "screen_interface/home_screen.h"

#include <chrono>

namespace {

// An upper limit only: the success message hides this bar as soon as the last file is written.
constexpr std::chrono::milliseconds saveAllProgressDuration{30000};

// "ABRIR" on the saved-file snack bar; the outcome of the opening is not shown.
HomeScreen::SnackAction openSavedFileAction(const AttachmentActionContext &context, const QString &path,
                                            const QString &mimeType)
{
    // Holds the guarded owner, because the button may be pressed after the controller is gone;
    // `opener` is valid only while `owner` is.
    return {QStringLiteral("ABRIR"), [owner = context.owner, opener = context.opener, path, mimeType] {
                if (owner && opener) (void)opener->open(path, mimeType);
            }};
}

} // namespace

QCoro::Task<std::optional<QString>> downloadAttachment(AttachmentActionContext context, MailAttachment attachment)
{
    QString directory;
    QString file;
    // Optional, so that an error with an empty text still counts as a failure.
    std::optional<QString> failure;
    try {
        directory = co_await attachmentDownloadDirectory(context.standardLocations);
        file = co_await writeAttachmentFile(directory, attachment);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (failure) {
        if (context.screenShown()) {
            context.screen->showSnackBar(
                QStringLiteral("Falha ao baixar %1: %2").arg(attachment.fileName, *failure),
                HomeScreen::SnackEntry::queueBehindCurrent);
        }
        co_return std::nullopt;
    }
    if (!context.screenShown()) co_return file;

    // Names the attachment as the user knows it, not the unique name written.
    context.screen->showSnackBar(
        QStringLiteral("%1 salvo em %2").arg(attachment.fileName, QDir::toNativeSeparators(directory)),
        HomeScreen::SnackEntry::hideCurrentFirst, HomeScreen::standardSnackDuration,
        openSavedFileAction(context, file, attachment.mimeType));
    co_return file;
}

QCoro::Task<> downloadAllAttachments(AttachmentActionContext context, QList<MailAttachment> attachments)
{
    if (attachments.isEmpty()) co_return;
    if (context.screenShown()) {
        context.screen->showSnackBar(QStringLiteral("Baixando %1 anexos...").arg(attachments.size()),
                                     HomeScreen::SnackEntry::hideCurrentFirst, saveAllProgressDuration);
    }

    QString directory;
    qsizetype saved = 0;
    std::optional<QString> failure;
    try {
        directory = co_await attachmentDownloadDirectory(context.standardLocations);
        // Strictly one file at a time, in list order.
        for (const MailAttachment &attachment : std::as_const(attachments)) {
            // Each write ends before the next name is chosen: two attachments called report.pdf
            // become report.pdf and report-1.pdf in an empty directory. If the second of three
            // throws, the third is never tried.
            co_await writeAttachmentFile(directory, attachment);
            ++saved;
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!context.screenShown()) co_return;
    if (failure) {
        // Queued behind the progress snack bar; the files written so far stay.
        context.screen->showSnackBar(QStringLiteral("Falha ao baixar os anexos: %1").arg(*failure),
                                     HomeScreen::SnackEntry::queueBehindCurrent);
        co_return;
    }
    context.screen->showSnackBar(
        QStringLiteral("%1 anexos salvos em %2").arg(saved).arg(QDir::toNativeSeparators(directory)),
        HomeScreen::SnackEntry::hideCurrentFirst);
}
