#pragma once

// The mailbox controller: owns the state behind the home screen (accounts,
// message lists, settings, flags) and every operation on it. It runs on the
// UI event loop; operations that wait are coroutines that, after every wait,
// stop when the controller or its home screen is gone. Each state change is
// applied whole and then announced once through stateChanged().

#include "attachments/attachment_action_context.h"
#include "attachments/open_attachment.h"
#include "controller/desktop_notifier.h"
#include "controller/folder_queries.h"
#include "controller/inbox_watcher.h"
#include "controller/new_mail_announcer.h"
#include "controller/new_mail_check.h"
#include "controller/mailbox_state.h"
#include "controller/mailbox_storage.h"
#include "imap/imap_client.h"
#include "screen_interface/home_screen.h"
#include "sending/mail_sender.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

struct MailboxControllerServices {
    MailHomeScreen *screen = nullptr;  // must outlive the controller
    std::shared_ptr<ImapClient> imapClient;  // TavriImapAuthenticator in production
    std::shared_ptr<MailboxStorage> storage;
    std::shared_ptr<MailSender> mailSender;  // TavriSmtpSender in production
    // Attachment files: the system's opener (must outlive the controller),
    // the preview and warning dialogs, and where files go.
    SystemFileOpener *fileOpener = nullptr;
    AttachmentOpenDialogs attachmentDialogs;
    StandardLocationLookup standardLocations = &QStandardPaths::writableLocation;
    QString temporaryBase = QDir::tempPath();
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    // The pause between two full synchronisation pages, and how it is waited.
    std::chrono::milliseconds syncPagePause{400};
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> pause;  // default: a timer

    // Watching the inbox for new mail after the first synchronisation of a
    // session: the watching conversation (none: polling only), how the
    // watcher waits (default: a timer), its pauses between attempts, and how
    // long one minute of the "Verificar novos emails" interval lasts.
    InboxWatchFactory makeInboxWatch;
    WatcherPause watcherPause;
    std::vector<std::chrono::milliseconds> watchRetryPauses = InboxWatcherServices{}.retryPauses;
    std::chrono::milliseconds checkIntervalMinute{std::chrono::minutes(1)};
    // The desktop's notices about new mail; none: no notices.
    std::shared_ptr<DesktopNotifier> notifier;
};

class MailboxController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool restored READ restored NOTIFY stateChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY stateChanged)
    Q_PROPERTY(bool hasMoreMessages READ hasMoreMessages NOTIFY stateChanged)
    Q_PROPERTY(bool hasConfiguredAccount READ hasConfiguredAccount NOTIFY stateChanged)
    Q_PROPERTY(QStringList accounts READ accounts NOTIFY stateChanged)
    Q_PROPERTY(QString activeAccount READ activeAccountText NOTIFY stateChanged)
    Q_PROPERTY(QString selectedFolderName READ selectedFolderName NOTIFY stateChanged)
    Q_PROPERTY(QString syncPeriodName READ syncPeriodNameText NOTIFY stateChanged)
    Q_PROPERTY(QString cacheDirectory READ cacheDirectoryText NOTIFY stateChanged)
    Q_PROPERTY(int newMailCheckIndex READ newMailCheckIndex NOTIFY stateChanged)
    Q_PROPERTY(QString newMailCheckLabel READ newMailCheckLabel NOTIFY stateChanged)

public:
    static constexpr int syncPageSize = 20;
    static constexpr double readerPaneMinWidth = 680;

    explicit MailboxController(MailboxControllerServices services, QObject *parent = nullptr);
    ~MailboxController() override;

    const MailboxState &state() const { return m_state; }

    // Starts restoring the saved state (not awaited).
    void initState();

    // Accessors.
    TavriAccountSettings activeSettings() const;
    std::optional<QString> activePassword() const;
    bool hasConfiguredAccount() const { return !m_state.accounts.isEmpty(); }
    MessageList folderMessages() const;
    FolderCounts folderCounts() const;

    // Synchronisation: as the user asks for it.
    QCoro::Task<void> syncInbox();

    // New mail by itself: a check the watcher asks for (also run when a
    // synchronisation is running: it follows that one), the setting of how
    // often, and the notices.
    void checkForNewMail();
    NewMailCheck newMailCheck() const { return m_newMailCheck; }
    QCoro::Task<void> changeNewMailCheck(NewMailCheck check);
    int newMailCheckIndex() const { return int(NewMailChecks::all().indexOf(m_newMailCheck)); }
    QString newMailCheckLabel() const { return NewMailChecks::label(m_newMailCheck); }
    NewMailAnnouncer *newMail() { return &m_announcer; }
    const InboxWatcher &inboxWatcher() const { return m_watcher; }
    // A click on a notice: Entrada shown, the message opened.
    void openNotifiedMessage(const QString &serverKey);

    // Local folders and message actions.
    void selectFolder(const MailFolder &folder);
    void openMessage(MessageRef message);
    void moveMessage(MessageRef message, QString targetFolder);
    void archiveMessage(MessageRef message);
    void deleteMessageLocally(MessageRef message);
    QCoro::Task<void> showSearch();

    // Message details on demand.
    QCoro::Task<MailMessageDetails> loadMessageDetails(MailMessage message);
    QCoro::Task<std::optional<MailMessage>> loadFullMessage(MailMessage message);

    // Accounts and settings.
    void switchAccount(QString address);
    void addAccount(TavriLoginResult result);
    QCoro::Task<bool> deleteAccount(QString address);
    QCoro::Task<void> changeSyncPeriod(MailSyncPeriod period);
    QCoro::Task<void> changeCacheDirectory(std::optional<QString> path);
    void showAddAccount();

    // Sending: the composer's send callback. Keeps a local copy in "Enviados";
    // on success the composer's draft `keptDraft` (if any) goes in the same
    // change.
    QCoro::Task<MailSendResult> sendMessage(OutgoingMailDraft draft, MessageRef keptDraft = {});

    // Drafts in "Rascunhos" (local only, saved like every other change).
    // keepDraft stores `draft` in place of `previous` (the record the composer
    // stored last; found again after a move by its draft identity) or first in
    // the list, and answers the stored record.
    MessageRef keepDraft(MessageRef previous, MailMessage draft);
    // Removes a draft without a marker or a snack bar (an emptied composer).
    void discardDraft(MessageRef draft);
    // The active account's server message with this server key, or null.
    MessageRef messageByServerKey(const QString &serverKey) const;

    // Attachments of the reader: open (preview or the system's application)
    // and save into the download directory, each reported in a snack bar.
    QCoro::Task<void> openAttachment(MailAttachment attachment);
    QCoro::Task<std::optional<QString>> downloadAttachment(MailAttachment attachment);
    QCoro::Task<void> downloadAllAttachments(QList<MailAttachment> attachments);

    // Property readers.
    bool restored() const { return m_state.restored; }
    bool syncing() const { return m_state.syncing; }
    bool hasMoreMessages() const { return m_state.hasMoreMessages; }
    QStringList accounts() const { return m_state.accounts; }
    QString activeAccountText() const { return m_state.activeAccount.value_or(QString()); }
    QString selectedFolderName() const { return m_state.selectedFolder.name; }
    QString syncPeriodNameText() const { return syncPeriodName(m_state.syncPeriod); }
    QString cacheDirectoryText() const { return m_state.cacheDirectory.value_or(QString()); }

signals:
    // One signal per state change, after all of its field changes.
    void stateChanged();

private:
    // Applies `change` to the state, then notifies once.
    template <typename Change>
    void rebuild(Change &&change)
    {
        change(m_state);
        emit stateChanged();
    }

    bool screenShown() const { return m_services.screen->isShown(); }
    void showSnack(const QString &text, HomeScreen::SnackEntry entry);
    AttachmentActionContext attachmentContext();

    void snapshotActiveMessages();
    MailboxSnapshot takeSnapshot() const;
    QCoro::Task<void> persistState();
    void startPersistState();
    QCoro::Task<void> restoreSavedState();
    void afterRestore();

    void mergeMessages(const MessageList &incoming);
    enum class SyncTrigger { user, automatic };
    QCoro::Task<void> synchronise(SyncTrigger trigger);
    // Starts, keeps or ends the inbox watch as the state now asks.
    void updateWatch();
    void afterSynchronisation(SyncTrigger trigger, const std::optional<QString> &failure,
                              const QList<MailMessage> &arrivals);
    QSet<qint64> knownUids(ImapFolderKind kind, const QString &key) const;

    MailboxControllerServices m_services;
    MailboxState m_state;

    NewMailCheck m_newMailCheck = NewMailChecks::defaultCheck;
    NewMailAnnouncer m_announcer;
    InboxWatcher m_watcher;
    bool m_sessionSynced = false;      // a synchronisation ended in this session
    bool m_watchSuspended = false;     // a login was refused; until the user syncs
    bool m_checkPending = false;       // a check asked for while a synchronisation ran
};
