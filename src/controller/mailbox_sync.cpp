// Synchronisation: the newest missing messages of the inbox, then of the spam
// mailbox, page by page, each page merged under the account the
// synchronisation started with and saved before the next one.

#include "controller/account_lookup.h"
#include "controller/mailbox_controller.h"
#include "controller/message_merging.h"

#include <array>

namespace {

const QString inboxMarkerPrefix = QStringLiteral("inbox|");

bool belongsToKind(const MailMessage &message, ImapFolderKind kind)
{
    // Any mailbox not spelled INBOX, in whatever case, counts as the other kind.
    const bool inInbox = message.mailbox.toUpper() == QLatin1String("INBOX");
    return kind == ImapFolderKind::inbox ? inInbox : !inInbox;
}

} // namespace

// Collects the UIDs a request should leave out: messages already held and those deleted in the
// app, which would otherwise come back. UIDs are unique only within one mailbox, so the kinds are
// kept apart.
QSet<qint64> MailboxController::knownUids(ImapFolderKind kind, const QString &key) const
{
    // The synchronised account's own list: after a switch the shown list is
    // another account's, whose UIDs say nothing about this one.
    const bool isActive = m_state.activeAccount && accountKey(*m_state.activeAccount) == key;
    const MessageList held = isActive ? m_state.messages : m_state.accountMessages.value(key);

    QSet<qint64> known;
    for (const MessageRef &message : held) {
        if (message->uid > 0 && belongsToKind(*message, kind)) known.insert(message->uid);
    }
    const auto markers = m_state.locallyDeletedUids.constFind(key);
    if (markers != m_state.locallyDeletedUids.constEnd()) {
        for (const QString &marker : *markers) {
            const bool inboxMarker = marker.startsWith(inboxMarkerPrefix);
            if (inboxMarker != (kind == ImapFolderKind::inbox)) continue;
            bool ok = false;
            // The UID follows the last bar: "inbox|42" gives 42. A marker whose tail is not a
            // number is skipped.
            const qint64 uid = marker.mid(marker.lastIndexOf(QLatin1Char('|')) + 1).toLongLong(&ok);
            if (ok) known.insert(uid);
        }
    }
    return known;
}

// Changes the shown list without a signal, so it belongs inside a rebuild() and only when
// `incoming` is the active account's.
void MailboxController::mergeMessages(const MessageList &incoming)
{
    if (incoming.isEmpty()) return;
    m_state.messages = mergeMailMessageLists(m_state.messages, incoming);
}

QCoro::Task<void> MailboxController::syncInbox()
{
    return synchronise(SyncTrigger::user);
}

void MailboxController::checkForNewMail()
{
    // The screen gone, nothing is watched any more.
    if (!screenShown()) {
        m_watcher.stop();
        return;
    }
    synchronise(SyncTrigger::automatic);
}

// Runs one synchronisation at a time, guarded by the `syncing` flag. A user's run may open the
// account sheet and always reports its result; an automatic one stays silent unless it brought
// mail.
QCoro::Task<void> MailboxController::synchronise(SyncTrigger trigger)
{
    const bool automatic = trigger == SyncTrigger::automatic;
    if (m_state.syncing) {
        // New mail reported during a synchronisation may have come after
        // its search: one more check follows it.
        if (automatic) m_checkPending = true;
        co_return;
    }

    // Copied before the first wait, so the run keeps to this account even if the user switches
    // meanwhile.
    const std::optional<QString> address = m_state.activeAccount;
    const std::optional<QString> password = activePassword();
    if (!address || !password || password->isEmpty()) {
        if (!automatic) m_services.screen->showAccountSheet(address);
        co_return;
    }
    if (!automatic) m_watchSuspended = false;
    const QString key = accountKey(*address);
    const std::optional<int> days = syncPeriodDays(m_state.syncPeriod);

    rebuild([](MailboxState &s) {
        s.syncing = true;
        s.hasMoreMessages = true;
    });

    QPointer<MailboxController> self(this);
    const std::shared_ptr<ImapClient> imap = m_services.imapClient;
    qsizetype total = 0;
    QList<MailMessage> arrivals;  // brought into the shown Entrada
    std::optional<QString> failure;
    bool accountRemoved = false;

    static constexpr std::array kinds{ImapFolderKind::inbox, ImapFolderKind::spam};
    for (const ImapFolderKind kind : kinds) {
        if (failure || accountRemoved) break;
        // Grows with each page, so the next request asks only for what is still missing.
        QSet<qint64> known = knownUids(kind, key);
        while (screenShown()) {
            TavriLoginRequest request;
            request.email = *address;
            request.password = *password;
            request.settings = m_state.accountSettings.value(key, TavriAccountSettings{});
            request.knownUids = known;
            request.syncPeriodDays = days;
            request.folderKind = kind;
            const TavriLoginResult result = co_await imap->login(std::move(request));
            // `self` is tested first, because screenShown() reads members of the controller.
            if (!self || !screenShown()) co_return;
            if (!result.success) {
                failure = result.message;
                break;
            }
            // The account may have been deleted during the wait. Its page is then dropped before
            // merging, so its messages are not stored again.
            if (!findAccount(m_state.accounts, address)) {
                accountRemoved = true;
                break;
            }

            for (const MailMessage &message : result.messages) {
                if (message.uid > 0) known.insert(message.uid);
            }
            const qsizetype fetchedCount = result.messages.size();
            // A full page means more may follow. Pages of 20, 20 and 5 end after the third; with
            // exactly 40 missing, an empty third page ends the loop.
            const bool full = fetchedCount == syncPageSize;
            const MessageList fetched = toMessageList(result.messages);
            rebuild([&](MailboxState &s) {
                // Asked anew for each page: after a switch the page goes into the stored list of
                // its own account and the shown list stays untouched.
                if (s.activeAccount && accountKey(*s.activeAccount) == key) {
                    mergeMessages(fetched);
                    if (kind == ImapFolderKind::inbox) {
                        for (const MailMessage &message : result.messages)
                            if (message.folder == FolderNames::inbox) arrivals.append(message);
                    }
                    s.selectedMessage = firstMessageInFolder(s.messages, s.selectedFolder.name);
                    s.hasMoreMessages = full;
                } else {
                    s.accountMessages.insert(key, mergeMailMessageLists(s.accountMessages.value(key), fetched));
                }
            });
            // Saved before the next request, so an interruption later on does not cost the pages
            // already merged.
            co_await persistState();
            if (!self) co_return;
            total += fetchedCount;
            // Leaves before the pause, so the last page is not followed by a wait.
            if (!full) break;
            co_await m_services.pause(m_services.syncPagePause);
            if (!self) co_return;
        }
    }

    if (!screenShown()) co_return;
    rebuild([](MailboxState &s) {
        s.syncing = false;
        s.hasMoreMessages = false;
    });
    // A check of its own accord speaks only when it brought mail.
    if (failure) {
        // A failure takes precedence over the count, even when earlier pages brought messages;
        // those stay merged and saved.
        if (!automatic) showSnack(*failure, HomeScreen::SnackEntry::queueBehindCurrent);
    } else if (total > 0) {
        // The total covers inbox and spam together, so spam alone is enough for this message, in
        // an automatic run too.
        showSnack(QString::number(total) + QStringLiteral(" email(s) sincronizado(s)."),
                  HomeScreen::SnackEntry::hideCurrentFirst);
    } else if (!automatic) {
        showSnack(QStringLiteral("Entrada e Spam sincronizados."), HomeScreen::SnackEntry::hideCurrentFirst);
    }
    // Comes after `syncing` is cleared, so a synchronisation started from here is not turned away.
    // Only an automatic run hands over its arrivals.
    afterSynchronisation(trigger, failure, automatic ? arrivals : QList<MailMessage>{});
}
