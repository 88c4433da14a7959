// Sending a draft with the active account and keeping its local copy.

#include "controller/mailbox_controller.h"
#include "sending/send_flow.h"

QCoro::Task<MailSendResult> MailboxController::sendMessage(OutgoingMailDraft draft)
{
    QPointer<MailboxController> self(this);
    const std::optional<QString> sendingAccount = m_state.activeAccount;
    const SendFlowOutcome outcome =
        co_await sendDraftWithActiveAccount(m_services.mailSender, std::move(draft), sendingAccount,
                                            activePassword(), activeSettings(), m_services.clock);
    if (!self || !outcome.result.success || !outcome.sentCopy || !screenShown()) co_return outcome.result;

    const MessageRef copy = makeMessageRef(*outcome.sentCopy);
    rebuild([&](MailboxState &s) {
        if (s.activeAccount == sendingAccount) {
            s.messages.prepend(copy);
            if (s.selectedFolder.name == FolderNames::sent) s.selectedMessage = copy;
        } else if (sendingAccount && s.accountMessages.contains(accountKey(*sendingAccount))) {
            // The user switched accounts while the message was on its way:
            // the copy belongs to the account that sent it.
            s.accountMessages[accountKey(*sendingAccount)].prepend(copy);
        }
    });
    co_await persistState();
    co_return outcome.result;
}
