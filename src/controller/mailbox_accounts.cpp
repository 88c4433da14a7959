// Accounts and the settings that live with them: switching, adding and
// deleting accounts, the synchronisation period and the cache directory.

#include "controller/account_lookup.h"
#include "controller/mailbox_controller.h"
#include "controller/message_merging.h"
#include "storage/stored_message.h"

namespace {

// Relies on the inbox being first in MailFolder::all(); the callers pair it with a message picked
// by FolderNames::inbox, so the two must name the same folder.
const MailFolder &inboxFolder()
{
    return MailFolder::all().first();
}

// What a login brings for an account that may already be held: the stored
// messages stay (with their local folders and the local copies of sent mail),
// new ones are added, and messages removed in the app stay removed.
MessageList mergeLoginPage(const MessageList &stored, const QList<MailMessage> &page,
                           const QSet<QString> &removedMarkers)
{
    MessageList fresh;
    for (const MailMessage &message : page) {
        // Only a message with a positive UID is compared with the removal markers; one without is
        // kept.
        if (message.uid > 0 && removedMarkers.contains(mailMessageServerKey(message))) continue;
        fresh.append(makeMessageRef(message));
    }
    if (stored.isEmpty()) return fresh;
    // The stored copy wins for a message held already: its folder is the
    // user's choice.
    return mergeMailMessageLists(fresh, stored);
}

} // namespace

void MailboxController::showAddAccount()
{
    m_services.screen->showAccountSheet(std::nullopt);
}

void MailboxController::switchAccount(QString address)
{
    const std::optional<QString> account = findAccount(m_state.accounts, address);
    // findAccount answers the address as stored in the list, so another spelling of the active
    // account also ends here.
    if (!account || account == m_state.activeAccount) return;

    const QString key = accountKey(*account);
    // Without a saved password the switch does not happen: the state stays as it is and the
    // account sheet opens for this address after the frame.
    if (m_state.passwords.value(key).isEmpty()) {
        QPointer<MailboxController> self(this);
        m_services.screen->runAfterFrame([self, account] {
            if (!self || !self->screenShown()) return;
            self->m_services.screen->showAccountSheet(account);
        });
        return;
    }

    // Must come before the rebuild, which replaces the messages of the account being left.
    snapshotActiveMessages();
    const MessageList stored = m_state.accountMessages.value(key);
    rebuild([&](MailboxState &s) {
        s.activeAccount = account;
        s.messageDetails.clear();
        s.messages = stored;
        s.selectedFolder = inboxFolder();
        s.selectedMessage = firstMessageInFolder(s.messages, FolderNames::inbox);
        // Nothing held here tells whether the server has more for this account, so it is assumed
        // to.
        s.hasMoreMessages = true;
    });
    startPersistState();
    updateWatch();
}

void MailboxController::addAccount(TavriLoginResult result)
{
    if (!result.success || !result.email || result.email->trimmed().isEmpty()) return;
    const QString email = result.email->trimmed();
    const QString key = accountKey(email);

    // Taken before the stored list is read below, because the login may be for the account that is
    // active now.
    snapshotActiveMessages();
    const MessageList messages = mergeLoginPage(m_state.accountMessages.value(key), result.messages,
                                                m_state.locallyDeletedUids.value(key));
    // Only a full page hints at more: one message short of syncPageSize means the end was reached,
    // while an exactly full page counts as more even if nothing follows.
    const bool hasMore = result.messages.size() == syncPageSize;
    rebuild([&](MailboxState &s) {
        s.messageDetails.clear();
        // A repeated login keeps the address as first stored and adds no second entry, but its
        // password, settings and messages are replaced.
        const std::optional<QString> existing = findAccount(s.accounts, email);
        if (!existing) s.accounts.append(email);
        s.activeAccount = existing.value_or(email);
        // A login without a password stores an empty one, which switchAccount treats as none
        // saved.
        s.passwords.insert(key, result.password.value_or(QString()));
        s.accountSettings.insert(key, result.settings);
        s.accountMessages.insert(key, messages);
        s.messages = messages;
        s.selectedFolder = inboxFolder();
        s.selectedMessage = firstMessageInFolder(s.messages, FolderNames::inbox);
        s.hasMoreMessages = hasMore;
    });
    startPersistState();
    updateWatch();

    if (hasMore) {
        // The callback can run after the controller is gone, hence the guarded pointer instead of
        // a plain this.
        QPointer<MailboxController> self(this);
        m_services.screen->runAfterFrame([self] {
            if (!self || !self->screenShown()) return;
            self->syncInbox();
        });
    }
}

// Answers true once the account has left the state, and false when the user did not confirm, the
// screen or controller went away during the question, or the account is no longer listed.
QCoro::Task<bool> MailboxController::deleteAccount(QString address)
{
    QPointer<MailboxController> self(this);
    MailHomeScreen *screen = m_services.screen;
    // Built before the wait: temporaries inside a co_await expression are
    // fragile across compilers.
    MailHomeScreen::Confirmation confirmation;
    confirmation.icon = QStringLiteral("delete_outline");
    confirmation.title = QStringLiteral("Excluir conta deste aplicativo?");
    confirmation.text = QStringLiteral("A conta %1, a senha salva e o cache local serão removidos. "
                                       "Os emails no servidor não serão apagados.")
                            .arg(address);
    confirmation.cancelLabel = QStringLiteral("Cancelar");
    confirmation.confirmLabel = QStringLiteral("Excluir conta");
    const std::optional<bool> answer = co_await screen->askConfirmation(std::move(confirmation));
    // The answer has three states: a dialog closed without a choice gives no value, which counts
    // as a refusal just as false does.
    if (!self || answer != true || !screenShown()) co_return false;

    // Before the removal, so that the snapshot cannot put the deleted account's messages back.
    snapshotActiveMessages();
    // Looked up only after the dialog, since the list may have changed while it was open.
    const std::optional<QString> account = findAccount(m_state.accounts, address);
    if (!account) co_return false;
    const QString key = accountKey(*account);
    const bool wasActive = account == m_state.activeAccount;

    rebuild([&](MailboxState &s) {
        s.accounts.removeOne(*account);
        s.passwords.remove(key);
        s.accountSettings.remove(key);
        s.accountMessages.remove(key);
        s.locallyDeletedUids.remove(key);
        s.messageDetails.clear();
        // The first account left takes over: with A and B held and A active, deleting A shows B's
        // stored messages. With none left, the active account and the list are empty. Deleting an
        // inactive account leaves the shown list and selection alone.
        if (wasActive) {
            s.activeAccount = s.accounts.isEmpty() ? std::nullopt : std::optional<QString>(s.accounts.first());
            s.messages = s.activeAccount ? s.accountMessages.value(accountKey(*s.activeAccount)) : MessageList{};
            s.selectedFolder = inboxFolder();
            s.selectedMessage = firstMessageInFolder(s.messages, FolderNames::inbox);
        }
    });
    updateWatch();

    // Save first, then delete the password: saves run one after another, so
    // once this one is done no earlier save still in flight can write the
    // deleted account's password back into the credential store.
    const std::shared_ptr<MailboxStorage> storage = m_services.storage;
    co_await persistState();
    // Uses the local shared pointer, because the controller may have gone during the save; the
    // password must be deleted even then.
    co_await storage->deletePassword(*account);
    if (!self) co_return true;
    if (screenShown())
        showSnack(QStringLiteral("Conta ") + address + QStringLiteral(" removida."),
                  HomeScreen::SnackEntry::hideCurrentFirst);
    co_return true;
}

QCoro::Task<void> MailboxController::changeSyncPeriod(MailSyncPeriod period)
{
    rebuild([&](MailboxState &s) {
        s.syncPeriod = period;
        // The earlier answer held for the old period only; a longer one may bring further
        // messages.
        s.hasMoreMessages = true;
    });
    QPointer<MailboxController> self(this);
    co_await persistState();
    if (!self || !screenShown()) co_return;
    // Closed only after the save and before the sync, so the page does not stay open while the
    // server is read.
    m_services.screen->closeTopmostRoute();
    co_await syncInbox();
}

QCoro::Task<void> MailboxController::changeCacheDirectory(std::optional<QString> path)
{
    QPointer<MailboxController> self(this);
    const QString trimmed = path.value_or(QString()).trimmed();
    // A missing or blank path means the default location: a path of two spaces becomes no
    // directory and skips the checks below.
    const std::optional<QString> directory = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);

    if (directory) {
        const std::shared_ptr<MailboxStorage> storage = m_services.storage;
        // Access is saved first, and the write test runs only if that worked. If either fails, the
        // old directory stays in the state, which changes only after both.
        bool usable = co_await storage->saveCacheDirectoryAccess(*directory);
        if (!self || !screenShown()) co_return;
        if (usable) {
            usable = co_await storage->isCacheDirectoryWritable(*directory);
            if (!self || !screenShown()) co_return;
        }
        if (!usable) {
            showSnack(QStringLiteral("Não foi possível gravar nessa pasta. Escolha outro local."),
                      HomeScreen::SnackEntry::queueBehindCurrent);
            co_return;
        }
    }

    rebuild([&](MailboxState &s) { s.cacheDirectory = directory; });
    co_await persistState();
    if (!self || !screenShown()) co_return;
    showSnack(directory ? QStringLiteral("Cache salvo em ") + *directory + QStringLiteral(".")
                        : QStringLiteral("Cache salvo no local padrão do aplicativo."),
              HomeScreen::SnackEntry::hideCurrentFirst);
}
