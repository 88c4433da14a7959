#pragma once

// The mailbox controller: owns the state behind the home screen (accounts,
// message lists, settings, flags) and every operation on it. It runs on the
// UI event loop; operations that wait are coroutines that, after every wait,
// stop when the controller or its home screen is gone. Each state change is
// applied whole and then announced once through stateChanged().

#include "attachments/attachment_action_context.h"
#include "attachments/open_attachment.h"
#include "controller/folder_queries.h"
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

    // Synchronisation.
    QCoro::Task<void> syncInbox();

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

    // Sending: the composer's send callback. Keeps a local copy in "Enviados".
    QCoro::Task<MailSendResult> sendMessage(OutgoingMailDraft draft);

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
    QSet<qint64> knownUids(ImapFolderKind kind, const QString &key) const;

    MailboxControllerServices m_services;
    MailboxState m_state;
};
