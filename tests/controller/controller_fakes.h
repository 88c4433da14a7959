/*
 * Tests put an answer into a fake's field or queue, call the controller, then read back the lists
 * the fake filled. A hook runs before its call's answer is read, so it can still change that
 * answer. ControllerHarness joins the fakes into one set of services and keeps hold of them, so a
 * test can reach both sides of the controller. Its restoreAccounts() normally comes first: it
 * seeds the storage, starts the controller and wipes what the start recorded. Frame callbacks wait
 * in a queue until finishFrame() is called.
 */
#pragma once

// Fakes around the mailbox controller: a home screen that records what it was
// asked to show, a storage that records snapshots, and a scripted mail server.
// The fakes answer without suspending, so an operation runs to its end inside
// the call; hooks run "during the wait" of a server call or a dialog.

#include "attachments/system_file_opener.h"
#include "controller/mailbox_controller.h"

#include <QList>
#include <QTemporaryDir>
#include <QString>

#include "support/qt_gtest_printers.h"

#include <deque>
#include <functional>

struct FakeHomeScreen : MailHomeScreen {
    struct Snack {
        QString text;
        SnackEntry entry;
    };

    bool shown = true;
    double width = 1280;
    QList<Snack> snacks;
    QList<Confirmation> confirmations;
    // Starts as a yes, so a test of a refusal sets false; std::nullopt returns no choice at all.
    std::optional<bool> confirmationAnswer = true;
    std::function<void()> duringConfirmation;
    QList<std::optional<QString>> accountSheets;
    MessageList pushedPages;
    QList<MessageList> searches;
    MessageRef searchAnswer;
    std::function<void()> duringSearch;
    int closedRoutes = 0;
    std::deque<std::function<void()>> pendingFrameCallbacks;

    bool isShown() const override { return shown; }
    void showSnackBar(const QString &text, SnackEntry entry, std::chrono::milliseconds,
                      std::optional<SnackAction>) override
    {
        snacks.append({text, entry});
    }
    void hideCurrentSnackBar() override {}
    QCoro::Task<std::optional<bool>> askConfirmation(Confirmation confirmation) override
    {
        // Recorded before the hook runs, so the hook can inspect the question; the answer is read
        // after it, so the hook can also change the reply.
        confirmations.append(confirmation);
        if (duringConfirmation) duringConfirmation();
        co_return confirmationAnswer;
    }
    void showAccountSheet(std::optional<QString> initialEmail) override { accountSheets.append(initialEmail); }
    double windowWidth() const override { return width; }
    void pushMessagePage(MessageRef message) override { pushedPages.append(message); }
    QCoro::Task<MessageRef> showSearch(MessageList messages, QString) override
    {
        searches.append(messages);
        if (duringSearch) duringSearch();
        co_return searchAnswer;
    }
    void closeTopmostRoute() override { ++closedRoutes; }
    void runAfterFrame(std::function<void()> callback) override
    {
        pendingFrameCallbacks.push_back(std::move(callback));
    }

    // Draws "the next frame": runs the callbacks queued so far.
    void finishFrame()
    {
        // The queue is moved out before anything runs. A callback that calls runAfterFrame() then
        // adds to the next frame instead of growing the deque under this loop, which would
        // invalidate its iterators.
        auto callbacks = std::move(pendingFrameCallbacks);
        // A moved-from deque is valid but its content is unspecified; clearing makes it certainly
        // empty.
        pendingFrameCallbacks.clear();
        for (auto &callback : callbacks) callback();
    }
    QStringList snackTexts() const
    {
        QStringList texts;
        for (const Snack &snack : snacks) texts.append(snack.text);
        return texts;
    }
};

// Saving and restoring are not connected here: persist() only records its snapshot, and restore()
// keeps returning whatever the test put in toRestore.
struct FakeMailboxStorage : MailboxStorage {
    RestoredState toRestore;
    std::function<void()> duringRestore;
    QList<SavedState> persisted;
    QStringList deletedPasswords;
    // Answers saveCacheDirectoryAccess(), while writable answers isCacheDirectoryWritable(); a
    // test can therefore grant access to a directory that still cannot be written.
    bool accessGranted = true;
    bool writable = true;
    QStringList checkedDirectories;

    QCoro::Task<RestoredState> restore() override
    {
        if (duringRestore) duringRestore();
        co_return toRestore;
    }
    QCoro::Task<void> persist(SavedState snapshot) override
    {
        persisted.append(std::move(snapshot));
        co_return;
    }
    QCoro::Task<void> deletePassword(QString account) override
    {
        deletedPasswords.append(account);
        co_return;
    }
    QCoro::Task<bool> saveCacheDirectoryAccess(QString directory) override
    {
        checkedDirectories.append(directory);
        co_return accessGranted;
    }
    // Leaves no trace in checkedDirectories, which lists the directories passed to
    // saveCacheDirectoryAccess().
    QCoro::Task<bool> isCacheDirectoryWritable(QString) override { co_return writable; }
};

// One login() entry point serves two kinds of call: a request with onlyUid fetches a single
// message, any other is a login or synchronisation. They are recorded in separate lists, and a
// fetch uses up neither loginAnswers nor duringLogin.
struct FakeMailServer : ImapClient {
    struct LoginCall {
        QString email;
        QString password;
        TavriAccountSettings settings;
        QSet<qint64> knownUids;
        std::optional<int> syncPeriodDays;
        ImapFolderKind kind;
    };
    struct FetchCall {
        QString email;
        QString mailbox;
        QString password;
        qint64 uid;
    };

    // Answers in call order; when they run out, an empty successful page.
    std::deque<TavriLoginResult> loginAnswers;
    // An empty function uses up one call without doing anything, so an empty entry followed by a
    // hook runs that hook on the second login.
    std::deque<std::function<void()>> duringLogin;  // one hook per call, in order
    QList<LoginCall> loginCalls;
    // Called for each single-message fetch and not used up; while it is unset, fetches fail.
    std::function<TavriLoginResult(const FetchCall &)> fetchAnswer;
    QList<FetchCall> fetchCalls;

    QCoro::Task<TavriLoginResult> login(TavriLoginRequest request) override
    {
        if (request.onlyUid) {
            fetchCalls.append({request.email, request.mailboxName.value_or(QString()), request.password,
                               *request.onlyUid});
            if (!fetchAnswer) co_return failure(QStringLiteral("Erro ao adicionar a conta. Confira os dados e tente novamente."));
            co_return fetchAnswer(fetchCalls.last());
        }
        loginCalls.append({request.email, request.password, request.settings, request.knownUids,
                           request.syncPeriodDays, request.folderKind});
        if (!duringLogin.empty()) {
            // Taken off the queue before it runs, so a hook that triggers another login gets the
            // next hook and not itself again.
            auto hook = std::move(duringLogin.front());
            duringLogin.pop_front();
            if (hook) hook();
        }
        // Looked at after the hook, so a hook may still queue the answer for its own call. With
        // two answers queued, a third login gets the empty page.
        if (loginAnswers.empty()) co_return successfulPage({});
        TavriLoginResult answer = std::move(loginAnswers.front());
        loginAnswers.pop_front();
        co_return answer;
    }
    // Leaves the result's email and password unset; a test that hands the result to addAccount()
    // fills them in.
    static TavriLoginResult successfulPage(QList<MailMessage> messages)
    {
        TavriLoginResult result;
        result.success = true;
        result.message = QStringLiteral("Conta adicionada com sucesso.");
        result.messages = std::move(messages);
        return result;
    }
    static TavriLoginResult failure(QString message)
    {
        TavriLoginResult result;
        result.message = std::move(message);
        return result;
    }
};

// The same answer serves send() and checkCredentials() and is not used up, so setting a failure
// makes both fail until it is changed. Credential checks are not recorded.
struct FakeMailSender : MailSender {
    struct SendCall {
        OutgoingMailDraft draft;
        QString email;
        QString password;
    };
    MailSendResult answer{true, QStringLiteral("Email enviado com sucesso.")};
    std::function<void()> duringSend;
    QList<SendCall> sends;

    QCoro::Task<MailSendResult> send(OutgoingMailDraft draft, QString email, QString password,
                                     TavriAccountSettings) override
    {
        sends.append({draft, email, password});
        if (duringSend) duringSend();
        co_return answer;
    }
    QCoro::Task<MailSendResult> checkCredentials(QString, QString, TavriAccountSettings) override
    {
        co_return answer;
    }
};

// Reports success without launching anything; the test checks the path it was given.
struct RecordingFileOpener : SystemFileOpener {
    QStringList openedPaths;
    QCoro::Task<SystemOpenResult> open(QString path, QString) override
    {
        openedPaths.append(path);
        co_return SystemOpenResult{true, {}};
    }
};

inline MailMessage fetchedMessage(qint64 uid, QString mailbox = QStringLiteral("INBOX"),
                                  QString folder = QString())
{
    MailMessage message;
    message.mailbox = mailbox;
    // An explicit folder wins. Otherwise the mailbox decides, ignoring case and outer spaces: "
    // inbox " gives the inbox folder, and any other name, such as "Junk", gives spam.
    message.folder = folder.isEmpty()
        ? (mailbox.trimmed().toUpper() == QLatin1String("INBOX") ? FolderNames::inbox : FolderNames::spam)
        : folder;
    message.uid = uid;
    message.sender = QStringLiteral("Remetente %1").arg(uid);
    message.senderEmail = QStringLiteral("r%1@example.com").arg(uid);
    message.subject = QStringLiteral("Assunto %1").arg(uid);
    message.body = QStringLiteral("Corpo %1").arg(uid);
    message.preview = message.body;
    return message;
}

// These copies share UID 0 and one mailbox name, so the subject is what tells two of them apart in
// a test.
inline MailMessage sentCopy(QString subject)
{
    MailMessage message;
    message.folder = FolderNames::sent;
    message.mailbox = QStringLiteral("SENT-LOCAL");
    message.uid = 0;
    message.sender = QStringLiteral("Eu");
    message.subject = std::move(subject);
    return message;
}

// UIDs `from` down to `to`, newest first, as a page comes from the server.
inline QList<MailMessage> inboxPage(qint64 from, qint64 to, QString mailbox = QStringLiteral("INBOX"))
{
    // Both ends are included: from 5 to 3 gives 5, 4, 3. A start below the end gives an empty
    // page.
    QList<MailMessage> page;
    for (qint64 uid = from; uid >= to; --uid) page.append(fetchedMessage(uid, mailbox));
    return page;
}

// Keeps the list's order, so comparing the result checks the sorting as well as the content. The
// references must not be null.
inline QList<qint64> uidsOf(const MessageList &messages)
{
    QList<qint64> uids;
    for (const MessageRef &message : messages) uids.append(message->uid);
    return uids;
}

// A controller over the fakes, with an account state put in place directly
// through a restore.
struct ControllerHarness {
    FakeHomeScreen screen;
    std::shared_ptr<FakeMailboxStorage> storage = std::make_shared<FakeMailboxStorage>();
    std::shared_ptr<FakeMailServer> server = std::make_shared<FakeMailServer>();
    std::shared_ptr<FakeMailSender> sender = std::make_shared<FakeMailSender>();
    RecordingFileOpener opener;
    QTemporaryDir temporaryFiles;  // private copies of opened attachments
    QString downloadDirectory;     // set by tests that save attachments
    QList<std::chrono::milliseconds> pauses;
    // Declared after the screen, the opener and the values its service lambdas read, so it is
    // destroyed before them; the services hold plain pointers to these members.
    std::unique_ptr<MailboxController> controller;
    int stateChanges = 0;

    // `customise` adjusts the services before the controller is made.
    explicit ControllerHarness(std::function<void(MailboxControllerServices &)> customise = {})
    {
        MailboxControllerServices services;
        services.screen = &screen;
        services.imapClient = server;
        services.storage = storage;
        services.mailSender = sender;
        services.fileOpener = &opener;
        services.temporaryBase = temporaryFiles.path();
        // Reads the member at the time of the call, so a test may set downloadDirectory after
        // building the harness. Every kind of location gets the same directory.
        services.standardLocations = [this](QStandardPaths::StandardLocation) { return downloadDirectory; };
        // A fixed noon in UTC keeps results that depend on the date the same on every run.
        services.clock = [] { return QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC); };
        // Notes the requested duration and finishes at once, so a test can check waits without
        // spending the time.
        services.pause = [this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            pauses.append(duration);
            co_return;
        };
        // Runs after the defaults are filled in, so it can replace any of them, and before the
        // services are moved into the controller.
        if (customise) customise(services);
        controller = std::make_unique<MailboxController>(std::move(services));
        QObject::connect(controller.get(), &MailboxController::stateChanged, [this] { ++stateChanges; });
    }

    // Restores the given accounts (first one active unless named) without
    // running the after-start frame.
    void restoreAccounts(const QStringList &accounts, const QMap<QString, QList<MailMessage>> &messages = {},
                         std::optional<QString> active = std::nullopt, bool withPasswords = true)
    {
        SavedState &state = storage->toRestore.state;
        state.accounts = accounts;
        // With no accounts and no name given, the active account stays unset instead of calling
        // first() on an empty list.
        state.activeAccount = active ? active : (accounts.isEmpty() ? std::nullopt : std::optional(accounts.first()));
        for (const QString &account : accounts) {
            if (withPasswords) state.passwords.insert(accountKey(account), QStringLiteral("senha-") + account);
            // The messages map must be keyed by accountKey(); under any other key the lookup
            // quietly yields an empty list.
            state.accountMessages.insert(accountKey(account), messages.value(accountKey(account)));
        }
        // The active account's messages are stored twice, in accountMessages and as the current
        // list.
        if (state.activeAccount) state.messages = messages.value(accountKey(*state.activeAccount));
        controller->initState();
        // What the start itself queued, saved and signalled is dropped here, so a test counts only
        // what it causes afterwards.
        screen.pendingFrameCallbacks.clear();
        storage->persisted.clear();
        stateChanges = 0;
    }

    const MailboxState &state() const { return controller->state(); }
};
