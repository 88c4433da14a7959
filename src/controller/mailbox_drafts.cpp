// Drafts: what a composer holds, kept as a local message in "Rascunhos".

#include "controller/mailbox_controller.h"

#include "controller/draft_lookup.h"
#include "storage/stored_message.h"

// Puts a new record in the old one's place, since records are shared with snapshots and never
// edited. The returned reference is the one to pass as `previous` next time.
MessageRef MailboxController::keepDraft(MessageRef previous, MailMessage draft)
{
    const MessageRef stored = makeMessageRef(std::move(draft));
    rebuild([&](MailboxState &s) {
        const qsizetype position = draftPosition(s.messages, previous);
        if (position >= 0) {
            // Compared before the slot is overwritten, while it still holds the old record.
            if (s.selectedMessage == s.messages[position]) s.selectedMessage = stored;
            s.messages[position] = stored;
        } else {
            s.messages.prepend(stored);
        }
    });
    startPersistState();
    return stored;
}

void MailboxController::discardDraft(MessageRef draft)
{
    // A draft no longer in the list causes neither a signal nor a save.
    if (draftPosition(m_state.messages, draft) < 0) return;
    rebuild([&](MailboxState &s) {
        const MessageRef removed = takeDraft(s.messages, draft);
        if (s.selectedMessage == removed) s.selectedMessage = firstMessageInFolder(s.messages, s.selectedFolder.name);
    });
    startPersistState();
}

// Searches the active account's list only; local messages, with UID 0, never match.
MessageRef MailboxController::messageByServerKey(const QString &serverKey) const
{
    if (serverKey.isEmpty()) return {};
    for (const MessageRef &message : m_state.messages)
        if (message->uid >= 1 && mailMessageServerKey(*message) == serverKey) return message;
    return {};
}
