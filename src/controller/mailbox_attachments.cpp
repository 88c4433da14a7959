// The reader's attachment actions, run with the controller as their owner so
// they stop touching the screen once the controller is gone.

#include "attachments/download_actions.h"
#include "controller/mailbox_controller.h"

// Gathers the services that the free attachment functions work with. A new context is built for
// each action, because each call moves its own away.
AttachmentActionContext MailboxController::attachmentContext()
{
    AttachmentActionContext context;
    context.owner = this;
    context.screen = m_services.screen;
    context.opener = m_services.fileOpener;
    context.standardLocations = m_services.standardLocations;
    context.temporaryBase = m_services.temporaryBase;
    return context;
}

QCoro::Task<void> MailboxController::openAttachment(MailAttachment attachment)
{
    AttachmentActionContext context = attachmentContext();
    AttachmentOpenDialogs dialogs = m_services.attachmentDialogs;
    // The dialogs are a copy, so this default warning serves the current call only and the
    // services keep their unset callback.
    if (!dialogs.confirmUnsafe) dialogs.confirmUnsafe = unsafeAttachmentWarning(m_services.screen);
    // The leading :: selects the free function, since the plain name would find this member, which
    // takes a single argument.
    co_await ::openAttachment(std::move(context), std::move(attachment), std::move(dialogs));
}

QCoro::Task<std::optional<QString>> MailboxController::downloadAttachment(MailAttachment attachment)
{
    AttachmentActionContext context = attachmentContext();
    co_return co_await ::downloadAttachment(std::move(context), std::move(attachment));
}

QCoro::Task<void> MailboxController::downloadAllAttachments(QList<MailAttachment> attachments)
{
    // One context serves the whole list of attachments, which is handed over in a single call.
    AttachmentActionContext context = attachmentContext();
    co_await ::downloadAllAttachments(std::move(context), std::move(attachments));
}
