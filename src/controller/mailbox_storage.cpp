#include "controller/mailbox_storage.h"

#include "screen_interface/message_ref.h"

SavedState MailboxSnapshot::toSavedState() const
{
    SavedState saved = state;
    for (auto it = lists.accountMessages.cbegin(); it != lists.accountMessages.cend(); ++it)
        saved.accountMessages.insert(it.key(), toMailMessages(it.value()));
    saved.messages = toMailMessages(lists.messages);
    return saved;
}

QCoro::Task<void> MailboxStorage::persistSnapshot(MailboxSnapshot snapshot)
{
    // (The task is made in a statement of its own: GCC 12 destroys
    // temporaries of a co_await full-expression twice.)
    QCoro::Task<void> saving = persist(snapshot.toSavedState());
    co_await std::move(saving);
}
