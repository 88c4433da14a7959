/*
 * Sends an attachment one of two ways: to a preview dialog, or as a copy on disk to the system
 * opener. On the second way, potentially unsafe types must be confirmed before anything is
 * written. An await may outlast the controller, so screenShown() is checked again before the
 * screen or opener is used afterwards. A failed opening offers the download action instead, while
 * a thrown error is only reported.
 */
#include "attachments/open_attachment.h"

#include "attachments/download_actions.h"
#include "attachments/error_text.h"
#include "attachments/system_file_opener.h"
#include "mime/header_decoding.h"
#include "screen_interface/home_screen.h"

namespace {

bool hasVisibleText(const QString &text)
{
    // A message of blanks alone counts as none, so the standard text replaces it.
    return !text.trimmed().isEmpty();
}

// The opening failed: offer to save the file instead ("BAIXAR").
void showOpenFailure(const AttachmentActionContext &context, const MailAttachment &attachment,
                     const QString &message)
{
    // The caller has to check screenShown() first; the pointer is used here as it is.
    context.screen->showSnackBar(
        hasVisibleText(message) ? message : AttachmentTexts::noApplication,
        HomeScreen::SnackEntry::queueBehindCurrent, HomeScreen::standardSnackDuration,
        HomeScreen::SnackAction{QStringLiteral("BAIXAR"), [context, attachment] {
                                    // The context and attachment are copied into the button, which
                                    // can be pressed long after openAttachment has ended; the
                                    // download writes from those bytes, not from the temporary
                                    // copy.
                                    if (context.screenShown()) (void)downloadAttachment(context, attachment);
                                }});
}

QCoro::Task<bool> confirmOnHomeScreen(MailHomeScreen *screen, MailAttachment attachment)
{
    const std::optional<bool> answer = co_await screen->askConfirmation(unsafeAttachmentConfirmation(attachment));
    co_return answer.value_or(false);
}

} // namespace

std::function<QCoro::Task<bool>(MailAttachment)> unsafeAttachmentWarning(MailHomeScreen *screen)
{
    // Calls a free coroutine because a coroutine lambda would reach `screen` through its closure,
    // which may be destroyed while the dialog is still open; a parameter lives in the coroutine
    // frame.
    return [screen](MailAttachment attachment) { return confirmOnHomeScreen(screen, std::move(attachment)); };
}

MailHomeScreen::Confirmation unsafeAttachmentConfirmation(const MailAttachment &attachment)
{
    return {QStringLiteral("warning_amber"), QStringLiteral("Arquivo potencialmente perigoso"),
            attachment.fileName
                + QStringLiteral(" pode executar ações no seu dispositivo. Abra somente se você confia no remetente."),
            QStringLiteral("Cancelar"), QStringLiteral("Abrir mesmo assim")};
}

QCoro::Task<> openAttachment(AttachmentActionContext context, MailAttachment attachment,
                             AttachmentOpenDialogs dialogs)
{
    QString failure;
    try {
        if (attachment.canPreviewImage()) {
            co_await dialogs.showImage(attachment);
            co_return;
        }
        if (attachment.canPreviewText()) {
            co_await dialogs.showText(attachment);
            co_return;
        }
        if (attachment.isPotentiallyUnsafe()) {
            bool confirmed = false;
            if (dialogs.confirmUnsafe) confirmed = co_await dialogs.confirmUnsafe(attachment);
            if (!confirmed || !context.screenShown()) co_return;
        }
        context.screen->showSnackBar(QStringLiteral("Preparando %1...").arg(attachment.fileName),
                                     HomeScreen::SnackEntry::hideCurrentFirst);

        // A directory of our own, so other users cannot read the copy or
        // slip a file of theirs in under its name. Copies stay for the
        // application that opens them.
        const QString directory = co_await privateTemporaryDirectory(context.temporaryBase);
        // Earlier copies remain, so opening report.pdf a second time writes report-1.pdf beside
        // it.
        const QString copy = co_await writeAttachmentFile(directory, attachment);
        if (!context.screenShown() || context.opener == nullptr) co_return;

        const SystemOpenResult result = co_await context.opener->open(copy, attachment.mimeType);
        if (!context.screenShown()) co_return;
        if (!result.success) showOpenFailure(context, attachment, result.message);
        co_return;
    } catch (const std::exception &error) {
        // Errors thrown by the preview dialogs end up here as well.
        failure = errorText(error);
    }
    if (context.screenShown()) {
        context.screen->showSnackBar(QStringLiteral("Falha ao abrir anexo: %1").arg(failure),
                                     HomeScreen::SnackEntry::queueBehindCurrent);
    }
}

QString decodeAttachmentText(const MailAttachment &attachment)
{
    return decodeBytesForCharset(attachment.bytes, attachment.charset);
}
