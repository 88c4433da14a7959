#include "controller/mailbox_storage.h"

namespace {

QList<MailMessage> copiesOf(const SharedMailMessages &messages)
{
    QList<MailMessage> copies;
    copies.reserve(messages.size());
    for (const auto &message : messages) copies.append(*message);
    return copies;
}

} // namespace

SavedState MailboxSnapshot::toSavedState() const
{
    SavedState saved = state;
    for (auto it = lists.accountMessages.cbegin(); it != lists.accountMessages.cend(); ++it)
        saved.accountMessages.insert(it.key(), copiesOf(it.value()));
    saved.messages = copiesOf(lists.messages);
    return saved;
}

QCoro::Task<void> MailboxStorage::persistSnapshot(MailboxSnapshot snapshot)
{
    // (The task is made in a statement of its own: GCC 12 destroys
    // temporaries of a co_await full-expression twice.)
    QCoro::Task<void> saving = persist(snapshot.toSavedState());
    co_await std::move(saving);
}
