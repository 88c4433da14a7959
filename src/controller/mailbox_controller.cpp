/*
 * Sets up the controller, restores its saved state and saves snapshots of it. Construction only
 * wires the services, the announcer and the watcher together; initState() starts the restore,
 * which waits for the storage and then fills the state in one rebuild(). After a frame,
 * afterRestore() either starts a synchronisation or opens the account sheet. Saving goes the other
 * way: the shown list is filed under its account, a snapshot is taken, and the storage writes it
 * while the controller carries on.
 */
#include "controller/mailbox_controller.h"

#include "controller/account_lookup.h"
#include "controller/message_search_index.h"
#include "storage/stored_message.h"

#include <QCoro/QCoroTimer>

namespace {

InboxWatcherServices watcherServices(const MailboxControllerServices &services)
{
    InboxWatcherServices watcher;
    watcher.makeWatch = services.makeInboxWatch;
    watcher.pause = services.watcherPause;
    watcher.retryPauses = services.watchRetryPauses;
    return watcher;
}

} // namespace

// The parameter is moved from first, so the announcer and the watcher are built from m_services,
// which must stay declared before them.
MailboxController::MailboxController(MailboxControllerServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_announcer(m_services.notifier),
      m_watcher(watcherServices(m_services),
                InboxWatcherCallbacks{[this] { checkForNewMail(); },
                                      [this] { m_watchSuspended = true; }})
{
    Q_ASSERT(m_services.screen);
    Q_ASSERT(m_services.imapClient);
    Q_ASSERT(m_services.storage);
    Q_ASSERT(m_services.mailSender);
    // synchronise() calls pause between pages, and calling an empty std::function throws. The
    // timer wait leaves the event loop running.
    if (!m_services.pause) {
        m_services.pause = [](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            co_await QCoro::sleepFor(duration);
        };
    }
    if (!m_services.clock) m_services.clock = [] { return QDateTime::currentDateTimeUtc(); };
    connect(&m_announcer, &NewMailAnnouncer::openRequested, this, &MailboxController::openNotifiedMessage);
}

MailboxController::~MailboxController()
{
    // The watcher's callbacks hold a plain `this`, so it is stopped while the members they touch
    // still exist.
    m_watcher.stop();
}

void MailboxController::initState()
{
    restoreSavedState();
}

TavriAccountSettings MailboxController::activeSettings() const
{
    if (!m_state.activeAccount) return {};
    return m_state.accountSettings.value(accountKey(*m_state.activeAccount), TavriAccountSettings{});
}

// A stored empty password comes back as an empty string, not as nullopt, so callers test isEmpty()
// as well.
std::optional<QString> MailboxController::activePassword() const
{
    if (!m_state.activeAccount) return std::nullopt;
    const auto found = m_state.passwords.constFind(accountKey(*m_state.activeAccount));
    if (found == m_state.passwords.constEnd()) return std::nullopt;
    return *found;
}

MessageList MailboxController::folderMessages() const
{
    return messagesInFolder(m_state.messages, m_state.selectedFolder.name);
}

FolderCounts MailboxController::folderCounts() const
{
    return folderMessageCounts(m_state.messages);
}

void MailboxController::showSnack(const QString &text, HomeScreen::SnackEntry entry)
{
    m_services.screen->showSnackBar(text, entry);
}

// While an account is shown, changes go to m_state.messages and its entry in accountMessages falls
// behind. This brings the entry up to date.
void MailboxController::snapshotActiveMessages()
{
    if (!m_state.activeAccount) return;
    m_state.accountMessages.insert(accountKey(*m_state.activeAccount), m_state.messages);
}

// A field that must survive a restart has to be copied here and read back in restoreSavedState().
MailboxSnapshot MailboxController::takeSnapshot() const
{
    // The lists are shared, not copied: records never change in place.
    MailboxSnapshot snapshot;
    SavedState &state = snapshot.state;
    state.accounts = m_state.accounts;
    state.activeAccount = m_state.activeAccount;
    state.accountSettings = m_state.accountSettings;
    state.syncPeriod = m_state.syncPeriod;
    state.locallyDeletedUids = m_state.locallyDeletedUids;
    state.cacheDirectory = m_state.cacheDirectory;
    state.passwords = m_state.passwords;
    snapshot.lists.accountMessages = m_state.accountMessages;
    snapshot.lists.messages = m_state.messages;
    return snapshot;
}

QCoro::Task<void> MailboxController::persistState()
{
    // Must come before the snapshot: on restore the account's entry wins over the separate active
    // list, so a stale entry would bring back old messages.
    snapshotActiveMessages();
    MailboxSnapshot snapshot = takeSnapshot();
    // The storage stays alive through the save even if the controller goes.
    const std::shared_ptr<MailboxStorage> storage = m_services.storage;
    co_await storage->persistSnapshot(std::move(snapshot));
}

void MailboxController::startPersistState()
{
    // Not awaited: the task runs on by itself and the save of each moment
    // writes the state as it was when that save started.
    persistState();
}

namespace {

MessageRef firstInboxMessage(const MessageList &messages)
{
    return firstMessageInFolder(messages, FolderNames::inbox);
}

} // namespace

QCoro::Task<void> MailboxController::restoreSavedState()
{
    QPointer<MailboxController> self(this);
    const std::shared_ptr<MailboxStorage> storage = m_services.storage;
    const RestoredState restored = co_await storage->restore();
    // Refers into `restored`, which lives in the coroutine frame and so outlasts the second wait.
    const SavedState &saved = restored.state;
    if (!self || !screenShown()) co_return;
    QCoro::Task<std::optional<QString>> readCheck = storage->readPreference(NewMailChecks::preferenceKey);
    const std::optional<QString> check = co_await std::move(readCheck);
    if (!self || !screenShown()) co_return;

    QMap<QString, MessageList> accountMessages;
    for (auto it = saved.accountMessages.cbegin(); it != saved.accountMessages.cend(); ++it)
        accountMessages.insert(it.key(), toMessageList(it.value()));
    MessageList activeMessages;
    if (saved.activeAccount) {
        const QString activeKey = accountKey(*saved.activeAccount);
        // An entry wins even when it is empty; saved.messages serves only when the active account
        // has no entry at all.
        activeMessages = accountMessages.contains(activeKey) ? accountMessages.value(activeKey)
                                                             : toMessageList(saved.messages);
    }

    // Everything lands in one change, so no listener sees `restored` set while accounts or
    // messages are still missing.
    rebuild([&](MailboxState &s) {
        s.accounts = saved.accounts;
        s.activeAccount = saved.activeAccount;
        s.cacheDirectory = saved.cacheDirectory;
        s.syncPeriod = saved.syncPeriod;
        s.passwords = saved.passwords;
        s.accountSettings = saved.accountSettings;
        s.accountMessages = std::move(accountMessages);
        s.locallyDeletedUids = saved.locallyDeletedUids;
        s.messages = std::move(activeMessages);
        s.selectedMessage = firstInboxMessage(s.messages);
        s.restored = true;
        m_newMailCheck = NewMailChecks::fromPreference(check);
    });

    // Comes after the rebuild, since a save started earlier would write the state from before the
    // restore.
    if (restored.rewriteRequested) startPersistState();
    // The active list is the one most likely searched: its signatures are
    // made now, away from this thread, rather than on the first search.
    MessageSearchIndex::shared().prepare(m_state.messages);

    m_services.screen->runAfterFrame([self] {
        if (!self) return;
        self->afterRestore();
    });
}

void MailboxController::afterRestore()
{
    // A frame has passed since the restore, so the screen may be gone or the sheet already open.
    if (!screenShown() || m_state.accountSheetShown) return;
    if (!m_state.accounts.isEmpty()) {
        const auto password = activePassword();
        // syncInbox() counts as a user's request and would open the account sheet if no password
        // were held. The check keeps start-up quiet then.
        if (password && !password->isEmpty()) syncInbox();
        return;
    }
    rebuild([](MailboxState &s) { s.accountSheetShown = true; });
    m_services.screen->showAccountSheet(std::nullopt);
}
