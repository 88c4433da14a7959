// Sending a draft with the active account and keeping its local copy.

#include "controller/mailbox_controller.h"
#include "controller/draft_lookup.h"
#include "sending/send_flow.h"

QCoro::Task<MailSendResult> MailboxController::sendMessage(OutgoingMailDraft draft, MessageRef keptDraft)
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
            // The sent draft goes in the same change.
            const MessageRef sentDraft = takeDraft(s.messages, keptDraft);
            s.messages.prepend(copy);
            if (sentDraft && s.selectedMessage == sentDraft)
                s.selectedMessage = firstMessageInFolder(s.messages, s.selectedFolder.name);
            if (s.selectedFolder.name == FolderNames::sent) s.selectedMessage = copy;
        } else if (sendingAccount && s.accountMessages.contains(accountKey(*sendingAccount))) {
            // The user switched accounts while the message was on its way:
            // the copy belongs to the account that sent it.
            MessageList &list = s.accountMessages[accountKey(*sendingAccount)];
            takeDraft(list, keptDraft);
            list.prepend(copy);
        }
    });
    co_await persistState();
    co_return outcome.result;
}
