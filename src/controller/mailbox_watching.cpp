// New mail by itself: the inbox watch follows the active account once a
// synchronisation has run in this session, the checks it asks for run the
// ordinary synchronisation, and what they bring is announced.

#include "controller/account_lookup.h"
#include "controller/mailbox_controller.h"
#include "imap/imap_authenticator.h"
#include "storage/stored_message.h"

#include <QTimer>

void MailboxController::afterSynchronisation(SyncTrigger trigger, const std::optional<QString> &failure,
                                             const QList<MailMessage> &arrivals)
{
    m_sessionSynced = true;
    // A refused login stops the watch until the user synchronises again
    // and sees the failure there.
    if (failure == TavriImapMessages::wrongCredentials) m_watchSuspended = true;
    updateWatch();
    if (trigger == SyncTrigger::automatic) m_announcer.announce(arrivals);
    if (std::exchange(m_checkPending, false)) {
        QPointer<MailboxController> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->checkForNewMail();
        });
    }
}

void MailboxController::updateWatch()
{
    const std::optional<QString> password = activePassword();
    const bool wanted = screenShown() && m_sessionSynced && !m_watchSuspended && m_state.activeAccount
                        && password && !password->isEmpty()
                        && NewMailChecks::minutes(m_newMailCheck).has_value();
    if (!wanted) {
        m_watcher.stop();
        return;
    }
    InboxWatchRequest request;
    request.email = *m_state.activeAccount;
    request.password = *password;
    request.settings = activeSettings();
    m_watcher.watch(std::move(request), *NewMailChecks::minutes(m_newMailCheck) * m_services.checkIntervalMinute);
}

QCoro::Task<void> MailboxController::changeNewMailCheck(NewMailCheck check)
{
    rebuild([&](MailboxState &) { m_newMailCheck = check; });
    updateWatch();
    const std::shared_ptr<MailboxStorage> storage = m_services.storage;
    QCoro::Task<bool> written = storage->writePreference(NewMailChecks::preferenceKey, NewMailChecks::toPreference(check));
    co_await std::move(written);
}

void MailboxController::openNotifiedMessage(const QString &serverKey)
{
    if (!screenShown()) return;
    MessageRef found;
    for (const MessageRef &message : m_state.messages) {
        if (message->uid > 0 && mailMessageServerKey(*message) == serverKey) {
            found = message;
            break;
        }
    }
    selectFolder(MailFolder::all().first());
    if (found) openMessage(found);
}
