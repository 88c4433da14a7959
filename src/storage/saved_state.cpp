#include "storage/saved_state.h"

#include "storage/cache_file.h"
#include "storage/encoded_message_cache.h"
#include "storage/saved_state_worker.h"
#include "text/json_text.h"
#include "text/off_thread.h"
#include "storage/preferences.h"
#include "storage/secure_credential_store.h"
#include "storage/stored_message.h"
#include "storage/stored_message_reader.h"

#include <QCoro/QCoroFuture>

#include <QDebug>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <chrono>

using namespace savedstate;

namespace {

std::optional<QString> findAccountIn(const QStringList &accounts, const std::optional<QString> &address)
{
    if (!address || address->trimmed().isEmpty())
        return std::nullopt;
    const QString key = accountKey(*address);
    for (const QString &account : accounts) {
        if (accountKey(account) == key)
            return account;
    }
    return std::nullopt;
}

SaveSnapshot saveSnapshotOf(SavedState state)
{
    SaveSnapshot snapshot;
    for (auto it = state.accountMessages.cbegin(); it != state.accountMessages.cend(); ++it)
        snapshot.accountMessages.insert(it.key(), ListToWrite(it.value()));
    snapshot.messages = ListToWrite(std::move(state.messages));
    state.accountMessages.clear();
    state.messages.clear();
    snapshot.state = std::move(state);
    return snapshot;
}

SaveSnapshot saveSnapshotOf(SavedState state, SharedMessageLists lists)
{
    state.accountMessages.clear();
    state.messages.clear();
    SaveSnapshot snapshot;
    snapshot.state = std::move(state);
    for (auto it = lists.accountMessages.cbegin(); it != lists.accountMessages.cend(); ++it)
        snapshot.accountMessages.insert(it.key(), ListToWrite(it.value()));
    snapshot.messages = ListToWrite(std::move(lists.messages));
    return snapshot;
}

// The restored state as the save that wrote it had it.
SaveSnapshot lastSavedSnapshotOf(SavedState state)
{
    SaveSnapshot snapshot = saveSnapshotOf(std::move(state));
    if (snapshot.state.activeAccount)
        snapshot.accountMessages.insert(accountKey(*snapshot.state.activeAccount), snapshot.messages);
    return snapshot;
}

const QString unreadableSourceError =
    QStringLiteral("a message source could not be read back from the cache file it was restored from");

// A stored list as pieces: the encoded messages stay shared with the
// encoded-message memory instead of being copied into one more buffer.
void appendListPieces(QByteArrayList &pieces, EncodedMessageCache &encoded, const ListToWrite &messages)
{
    pieces.reserve(pieces.size() + 2 * messages.size() + 2);
    pieces.append(QByteArrayLiteral("["));
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (i > 0)
            pieces.append(QByteArrayLiteral(","));
        pieces.append(encoded.encode(messages.at(i)));
    }
    pieces.append(QByteArrayLiteral("]"));
}

// The same for the active list in the preferences: messages that this save
// wrote into the cache file are read back from there when the preferences
// file is written.
QList<TextPiece> listPieces(EncodedMessageCache &encoded, const ListToWrite &messages)
{
    QList<TextPiece> pieces;
    pieces.reserve(2 * messages.size() + 2);
    pieces.append(QByteArrayLiteral("["));
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (i > 0)
            pieces.append(QByteArrayLiteral(","));
        pieces.append(encoded.piece(messages.at(i)));
    }
    pieces.append(QByteArrayLiteral("]"));
    return pieces;
}

// The key of one account's list in the message cache object.
QByteArray accountHead(bool first, const QString &account)
{
    QByteArray head;
    if (!first)
        head.append(',');
    jsontext::appendString(head, accountKey(account));
    head.append(':');
    return head;
}

// The message cache object (account key -> stored list) as pieces.
QByteArrayList encodeCache(EncodedMessageCache &encoded, const QMap<QString, ListToWrite> &lists)
{
    QByteArrayList pieces;
    pieces.append(QByteArrayLiteral("{"));
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        pieces.append(accountHead(it == lists.cbegin(), it.key()));
        appendListPieces(pieces, encoded, it.value());
    }
    pieces.append(QByteArrayLiteral("}"));
    return pieces;
}

// The same text written straight into the cache file, message by message.
cachefile::WriteOutcome writeCache(const QString &directory, const cachefile::PieceWriter &writer,
                                   EncodedMessageCache &encoded, const QMap<QString, ListToWrite> &lists)
{
    cachefile::CacheFileWriter out(directory, writer);
    try {
        out.append("{");
        for (auto it = lists.cbegin(); it != lists.cend() && !out.failed(); ++it) {
            out.append(accountHead(it == lists.cbegin(), it.key()));
            out.append("[");
            const ListToWrite &messages = it.value();
            for (qsizetype i = 0; i < messages.size() && !out.failed(); ++i) {
                if (i > 0)
                    out.append(",");
                encoded.write(messages.at(i), out);
            }
            out.append("]");
        }
        out.append("}");
    } catch (const UnreadableDeferredText &) {
        // The old file stays as it is (the writer removes its temporary file).
        encoded.discardWritten();
        return {false, unreadableSourceError};
    }
    const cachefile::WriteOutcome outcome = out.commit();
    if (outcome.written)
        encoded.commitWritten(out.written());
    else
        encoded.discardWritten();
    return outcome;
}

// What the first restore step reads from the preferences.
struct StoredPreferences {
    QStringList accounts;
    std::optional<QString> olderPassword;
    // Only its presence: the list itself is decoded when it is needed.
    bool hasCachedMessages = false;
    std::optional<QString> activeAccount;
    std::optional<QString> cacheDirectory;
    std::optional<QString> syncPeriodName;
    std::optional<int> syncPeriodVersion;
    AccountMarkerSets markers;
    AccountPasswords olderPasswords;
    AccountSettingsMap settings;
};

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void logUnreadableCache(const QString &detail)
{
    qWarning().noquote() << QStringLiteral("Tavri cache read failed: ") + detail;
}

} // namespace

struct SavedStateStore::Impl {
    SavedStateStoreOptions options;
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<WorkerState> worker = std::make_shared<WorkerState>();
    QThreadPool pool;  // one thread: the worker's jobs run one at a time, in order

    // Save serialisation: while one save runs, later snapshots wait here and
    // only the newest of them is written next.
    bool saving = false;
    std::optional<SaveSnapshot> pending;
    std::shared_ptr<QPromise<void>> pendingDone;

    Impl(SavedStateStoreOptions o, std::shared_ptr<CredentialStore> c) : options(std::move(o)), credentials(std::move(c))
    {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        worker->preferencesPath = options.preferencesPath;
        worker->cacheWriter = options.cacheWriter;
        worker->journal.path = journalPathFor(options.preferencesPath);
        worker->journal.foldBytes = options.journalFoldBytes;
        worker->journal.foldFactor = options.journalFoldFactor;
    }
    ~Impl()
    {
        // A clean close leaves every file in its whole form, for a reader
        // that knows nothing of the journal.
        pool.start([state = worker, fold = options.foldWhenClosing] {
            JournalState &j = state->journal;
            if (!fold)
                return;
            if (j.base && j.last && j.writer && j.hasChanges)
                foldSnapshot(*state, j.last, false);
        });
        pool.waitForDone();
    }

    template <typename Work>
    auto inWorker(Work work) -> QFuture<std::invoke_result_t<Work, WorkerState &>>
    {
        using Result = std::invoke_result_t<Work, WorkerState &>;
        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        QFuture<Result> future = promise->future();
        pool.start([promise, work = std::move(work), state = worker]() mutable {
            promise->addResult(work(*state));
            promise->finish();
        });
        return future;
    }

    QCoro::Task<void> save(SaveSnapshot snapshot);
    QCoro::Task<void> persist(SaveSnapshot snapshot);
};

SavedStateStore::SavedStateStore(SavedStateStoreOptions options, std::shared_ptr<CredentialStore> credentials)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(credentials)))
{
}

SavedStateStore::~SavedStateStore() = default;

QCoro::Task<void> SavedStateStore::persist(SavedState snapshot)
{
    auto impl = impl_;  // keeps the store's state alive while this save waits
    QCoro::Task<void> saving = impl->persist(saveSnapshotOf(std::move(snapshot)));
    co_await std::move(saving);
}

QCoro::Task<void> SavedStateStore::persist(SavedState snapshot, SharedMessageLists lists)
{
    auto impl = impl_;
    QCoro::Task<void> saving = impl->persist(saveSnapshotOf(std::move(snapshot), std::move(lists)));
    co_await std::move(saving);
}

QCoro::Task<void> SavedStateStore::Impl::persist(SaveSnapshot snapshot)
{
    auto impl = this;
    if (impl->saving) {
        impl->pending = std::move(snapshot);  // an older queued snapshot is superseded
        if (!impl->pendingDone) {
            impl->pendingDone = std::make_shared<QPromise<void>>();
            impl->pendingDone->start();
        }
        QFuture<void> done = impl->pendingDone->future();
        co_await done;
        co_return;
    }

    impl->saving = true;
    QCoro::Task<void> first = impl->save(std::move(snapshot));
    co_await std::move(first);
    while (impl->pending) {
        SaveSnapshot next = std::move(*impl->pending);
        impl->pending.reset();
        auto done = std::move(impl->pendingDone);
        QCoro::Task<void> round = impl->save(std::move(next));
        co_await std::move(round);
        if (done)
            done->finish();
    }
    impl->saving = false;
}

namespace savedstate {

// Steps 2 to 7 and 9 of a save, everything written whole.
void foldSnapshot(WorkerState &w, const std::shared_ptr<const SaveSnapshot> &shared, bool removeOlderPasswords)
{
    prepareJournalForFold(w, shared);
    const SavedState &snapshot = shared->state;
    QSettings &prefs = w.prefs();
    prefs.setValue(PreferenceKeys::configuredAccounts, snapshot.accounts);
    if (snapshot.activeAccount)
        prefs.setValue(PreferenceKeys::activeAccount, *snapshot.activeAccount);
    else
        prefs.remove(PreferenceKeys::activeAccount);
    prefs.setValue(PreferenceKeys::accountSettings, encodeAccountSettings(snapshot.accountSettings));
    prefs.setValue(PreferenceKeys::syncPeriod, syncPeriodName(snapshot.syncPeriod));
    prefs.setValue(PreferenceKeys::syncPeriodVersion, currentSyncPeriodVersion);
    prefs.setValue(PreferenceKeys::locallyDeletedUids, encodeAccountUidSets(snapshot.locallyDeletedUids));

    w.encoded.beginRound();
    const QString directory = snapshot.cacheDirectory.value_or(QString()).trimmed();
    bool written = false;
    if (!directory.isEmpty()) {
        bool mayWrite = true;
        if (w.keepUnreadableIn && *w.keepUnreadableIn == directory) {
            if (const auto kept = cachefile::keepUnreadableCacheFile(directory)) {
                logUnreadableCache(QStringLiteral("the unreadable cache file was kept as ") + *kept);
                w.keepUnreadableIn.reset();
            } else if (QFileInfo::exists(accountMessageCacheFile(directory))) {
                // Not moved aside: never write over it.
                mayWrite = false;
                qWarning().noquote() << QStringLiteral("Tavri cache write failed: ")
                                            + QStringLiteral("the unreadable cache file could not be moved aside");
            } else {
                w.keepUnreadableIn.reset();
            }
        }
        if (mayWrite) {
            const auto outcome = writeCache(directory, w.cacheWriter, w.encoded, shared->accountMessages);
            written = outcome.written;
            if (!written)
                qWarning().noquote() << QStringLiteral("Tavri cache write failed: ") + outcome.error;
        }
    }
    if (written) {
        prefs.remove(PreferenceKeys::accountMessages);
    } else {
        try {
            setLongPreference(prefs, PreferenceKeys::accountMessages, encodeCache(w.encoded, shared->accountMessages));
        } catch (const UnreadableDeferredText &) {
            // The copy saved before stays.
            qWarning().noquote() << QStringLiteral("Tavri cache write failed: ") + unreadableSourceError;
        }
    }

    if (!directory.isEmpty())
        prefs.setValue(PreferenceKeys::cacheDirectory, directory);
    else
        prefs.remove(PreferenceKeys::cacheDirectory);

    if (removeOlderPasswords) {
        prefs.remove(PreferenceKeys::olderAccountPassword);
        prefs.remove(PreferenceKeys::olderAccountPasswords);
    }
    try {
        setLongTextPieces(prefs, PreferenceKeys::cachedMessages, listPieces(w.encoded, shared->messages));
    } catch (const UnreadableDeferredText &) {
        qWarning().noquote() << QStringLiteral("Tavri list write failed: ") + unreadableSourceError;
    }
    w.encoded.endRound();
    prefs.sync();
    startJournal(w, shared, written);
}

} // namespace savedstate

QCoro::Task<void> SavedStateStore::Impl::save(SaveSnapshot saving)
{
    // 1. The active account's working list is part of the message cache.
    if (saving.state.activeAccount)
        saving.accountMessages.insert(accountKey(*saving.state.activeAccount), saving.messages);
    // The lists are let go by the worker's jobs (the last one to finish
    // frees them), never on this thread.
    auto shared = std::make_shared<const SaveSnapshot>(std::move(saving));
    const AccountPasswords passwords = shared->state.passwords;

    // 2-7 and 9: what changed goes to the journal; when it cannot, the
    // passwords are stored first and then everything is written whole.
    // (Futures are made in statements of their own throughout: GCC 12
    // destroys temporaries of a co_await full-expression twice.)
    QFuture<bool> journaled = inWorker([shared](WorkerState &w) { return appendToJournal(w, shared); });
    const bool inJournal = co_await journaled;

    // 8. Passwords go to the credential store only; the older preference
    // copies go once every password is safely there.
    bool allStored = true;
    for (auto it = passwords.cbegin(); it != passwords.cend(); ++it) {
        QCoro::Task<bool> write = credentials->writePassword(it.key(), it.value());
        if (!co_await std::move(write))
            allStored = false;
    }

    QFuture<bool> written = inWorker([shared = std::move(shared), allStored, inJournal](WorkerState &w) {
        QSettings &prefs = w.prefs();
        const bool olderPresent = prefs.contains(PreferenceKeys::olderAccountPassword)
                                  || prefs.contains(PreferenceKeys::olderAccountPasswords);
        if (!inJournal) {
            foldSnapshot(w, shared, allStored);
        } else if (allStored && olderPresent) {
            // The preferences file changes: when it is the journal's base,
            // everything is written whole with it.
            if (w.journal.base && w.journal.base->kind == statejournal::BaseKind::preferences) {
                foldSnapshot(w, shared, true);
            } else {
                prefs.remove(PreferenceKeys::olderAccountPassword);
                prefs.remove(PreferenceKeys::olderAccountPasswords);
                prefs.sync();
            }
        }
        return true;
    });
    co_await written;
}

QCoro::Task<RestoredState> SavedStateStore::restore()
{
    auto impl = impl_;

    // 1, 3, 4, 6: everything the preferences hold, decoded on the worker.
    QFuture<StoredPreferences> preferencesRead = impl->inWorker([](WorkerState &w) {
        QSettings &prefs = w.prefs();
        StoredPreferences s;
        s.accounts = prefs.value(PreferenceKeys::configuredAccounts).toStringList();
        s.olderPassword = preferenceString(prefs, PreferenceKeys::olderAccountPassword);
        s.hasCachedMessages = prefs.contains(PreferenceKeys::cachedMessages);
        s.activeAccount = preferenceString(prefs, PreferenceKeys::activeAccount);
        s.cacheDirectory = preferenceString(prefs, PreferenceKeys::cacheDirectory);
        s.syncPeriodName = preferenceString(prefs, PreferenceKeys::syncPeriod);
        const QVariant version = prefs.value(PreferenceKeys::syncPeriodVersion);
        bool ok = false;
        const int v = version.toInt(&ok);
        if (version.isValid() && ok)
            s.syncPeriodVersion = v;
        s.markers = decodeAccountUidSets(preferenceString(prefs, PreferenceKeys::locallyDeletedUids));
        s.olderPasswords = decodeAccountPasswords(preferenceString(prefs, PreferenceKeys::olderAccountPasswords));
        s.settings = decodeAccountSettings(preferenceString(prefs, PreferenceKeys::accountSettings));
        return s;
    });
    const StoredPreferences storedInFile = co_await preferencesRead;

    // 2. The directory to read from.
    QCoro::Task<std::optional<QString>> access = restoreCacheDirectoryAccess(storedInFile.cacheDirectory);
    const std::optional<QString> readDirectory = co_await std::move(access);

    // 7 (started early): the cache file is read while the credential store
    // answers; both may be slow.
    const auto limit = impl->options.cacheReadLimit;
    QFuture<cachefile::ReadOutcome> fileRead;
    // When the read last made progress (steady-clock milliseconds): the limit
    // is on a read that stops, not on one that is long because the file is.
    auto lastProgress = std::make_shared<std::atomic<qint64>>(steadyMs());
    if (readDirectory) {
        // The parse below checks the UTF-8 of everything it decodes.
        fileRead = offthread::runDetached([dir = *readDirectory, lastProgress] {
            return cachefile::openCacheFile(dir, [lastProgress] { lastProgress->store(steadyMs()); });
        });
    }

    // 5. Passwords of the configured accounts.
    QCoro::Task<AccountPasswords> passwordsRead = impl->credentials->readPasswords(storedInFile.accounts);
    AccountPasswords passwords = co_await std::move(passwordsRead);

    // 7. The message cache: the file, else its copy in the preferences.
    std::optional<cachefile::ReadOutcome> fileText;  // the text in memory, or the file opened
    bool fileUnreadable = false;
    if (readDirectory) {
        // (Not const: the text is moved out below, so that the parse holds
        // the only reference and can hand its pages back as it goes.)
        std::optional<cachefile::ReadOutcome> outcome;
        for (;;) {
            QCoro::Task<std::optional<cachefile::ReadOutcome>> waiting = offthread::awaitResult(fileRead, limit);
            outcome = co_await std::move(waiting);
            if (outcome || fileRead.isFinished() || steadyMs() - lastProgress->load() >= limit.count())
                break;
        }
        if (!outcome) {
            logUnreadableCache(QStringLiteral("no answer within %1 ms").arg(limit.count()));
            fileUnreadable = true;
        } else if (outcome->kind == cachefile::ReadOutcome::Kind::failed) {
            logUnreadableCache(outcome->error);
            fileUnreadable = true;
        } else if (outcome->kind == cachefile::ReadOutcome::Kind::text) {
            fileText = std::move(*outcome);
        }
        fileRead = {};  // the future would keep its copy of the text alive
    }
    struct DecodedCache {
        AccountMessageLists lists;
        bool fileUnreadable = false;
        JournalReplay journal;
    };
    QFuture<DecodedCache> decoding = impl->inWorker(
        [fileText = std::move(fileText), fileUnreadable, readDirectory](WorkerState &w) mutable {
            DecodedCache result;
            result.fileUnreadable = fileUnreadable;
            bool fromFile = false;
            if (fileText) {
                std::optional<AccountMessageLists> lists;
                if (const std::shared_ptr<const cachefile::OpenedCacheFile> opened = fileText->opened) {
                    lists = readAccountMessageCache(opened);
                } else if (!fileText->text.trimmed().isEmpty()) {
                    // The text's memory goes as the records grow.
                    ConsumedInputReleaser releaser(fileText->text);
                    lists = readAccountMessageCache(fileText->text, &releaser);
                }
                fileText.reset();
                if (lists) {
                    result.lists = std::move(*lists);
                    fromFile = true;
                } else {
                    // A damaged file must not end up replaced by an empty
                    // cache: fall back like an unreadable file.
                    logUnreadableCache(accountMessageCacheFile(*readDirectory)
                                       + QStringLiteral(" does not hold a readable message cache"));
                    result.fileUnreadable = true;
                }
            }
            // What the lists were read from, for the journal to build on.
            std::optional<statejournal::JournalBase> base;
            if (fromFile) {
                if (const auto identity = statejournal::identityOf(accountMessageCacheFile(*readDirectory)))
                    base = statejournal::JournalBase{statejournal::BaseKind::cacheFile, readDirectory->trimmed(),
                                                     *identity};
            } else {
                const auto copy = preferenceUtf8(w.prefs(), PreferenceKeys::accountMessages);
                if (copy)
                    result.lists = decodeAccountMessageCacheUtf8(*copy);
                if (!readDirectory) {
                    if (const auto identity = statejournal::identityOf(w.preferencesPath))
                        base = statejournal::JournalBase{statejournal::BaseKind::preferences, QString(), *identity};
                }
            }
            if (result.fileUnreadable && readDirectory)
                w.keepUnreadableIn = readDirectory->trimmed();
            if (result.fileUnreadable)
                base.reset();
            result.journal = replayJournal(w, base, result.lists);
            return result;
        });
    DecodedCache decoded = co_await decoding;
    AccountMessageLists cache = std::move(decoded.lists);

    // The journal's preference values are newer than the file's.
    StoredPreferences stored = storedInFile;
    if (const auto &p = decoded.journal.preferences) {
        stored.accounts = p->accounts;
        stored.activeAccount = p->activeAccount;
        stored.settings = decodeAccountSettings(p->accountSettings);
        stored.syncPeriodName = p->syncPeriod;
        stored.syncPeriodVersion = currentSyncPeriodVersion;
    }
    if (decoded.journal.markers)
        stored.markers = decodeAccountUidSets(decoded.journal.markers);
    QStringList unread;  // accounts added since the file was written
    for (const QString &account : std::as_const(stored.accounts)) {
        if (!passwords.contains(accountKey(account)) && !storedInFile.accounts.contains(account))
            unread.append(account);
    }
    if (!unread.isEmpty()) {
        QCoro::Task<AccountPasswords> moreRead = impl->credentials->readPasswords(unread);
        const AccountPasswords more = co_await std::move(moreRead);
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            passwords.insert(it.key(), it.value());
    }

    // 9. The active account.
    std::optional<QString> active = findAccountIn(stored.accounts, stored.activeAccount);
    if (!active && !stored.accounts.isEmpty())
        active = stored.accounts.first();

    // 10. Passwords kept in the preferences by older versions move to the
    // credential store.
    AccountPasswords older = stored.olderPasswords;
    if (older.isEmpty() && active && stored.olderPassword)
        older.insert(accountKey(*active), *stored.olderPassword);
    bool allMoved = true;
    for (auto it = older.cbegin(); it != older.cend(); ++it) {
        if (passwords.contains(it.key()))
            continue;
        QCoro::Task<bool> write = impl->credentials->writePassword(it.key(), it.value());
        if (!co_await std::move(write))
            allMoved = false;  // the older keys stay, so the move is tried again
        passwords.insert(it.key(), it.value());
    }
    if (!older.isEmpty() && allMoved) {
        QFuture<bool> removed = impl->inWorker([](WorkerState &w) {
            w.prefs().remove(PreferenceKeys::olderAccountPassword);
            w.prefs().remove(PreferenceKeys::olderAccountPasswords);
            w.prefs().sync();
            return true;
        });
        co_await removed;
    }

    // 8, 11. The older single list stands in for an empty message cache.
    if (cache.isEmpty() && active && stored.hasCachedMessages) {
        QFuture<QList<MailMessage>> decodingList = impl->inWorker([](WorkerState &w) {
            const auto text = preferenceUtf8(w.prefs(), PreferenceKeys::cachedMessages);
            return text ? listFromJsonUtf8(*text) : QList<MailMessage>();
        });
        QList<MailMessage> list = co_await decodingList;
        cache.insert(accountKey(*active), std::move(list));
        // The lists are no longer what the journal's base holds.
        QFuture<bool> disarmed = impl->inWorker([](WorkerState &w) {
            w.journal.base.reset();
            return true;
        });
        co_await disarmed;
    }

    // 12, 13.
    RestoredState restored;
    SavedState &state = restored.state;
    state.accounts = stored.accounts;
    state.activeAccount = active;
    state.cacheDirectory = stored.cacheDirectory;
    state.syncPeriod = MailSyncPeriod::lastWeek;
    if (stored.syncPeriodVersion == currentSyncPeriodVersion && stored.syncPeriodName) {
        if (const auto period = syncPeriodFromName(*stored.syncPeriodName))
            state.syncPeriod = *period;
    }
    state.passwords = std::move(passwords);
    state.accountSettings = stored.settings;
    state.locallyDeletedUids = stored.markers;
    if (active)
        state.messages = cache.value(accountKey(*active));
    state.accountMessages = std::move(cache);

    // 14.
    restored.rewriteRequested = stored.hasCachedMessages;

    // What a fold writes should the store close before the first save.
    QFuture<bool> remembered = impl->inWorker([state = restored.state](WorkerState &w) {
        w.journal.last = std::make_shared<const SaveSnapshot>(lastSavedSnapshotOf(state));
        return true;
    });
    co_await remembered;
    co_return restored;
}

QCoro::Task<std::optional<QString>> SavedStateStore::readPreference(QString key)
{
    auto impl = impl_;
    QFuture<std::optional<QString>> read = impl->inWorker([key](WorkerState &w) {
        return preferenceString(w.prefs(), key);
    });
    co_return co_await read;
}

QCoro::Task<bool> SavedStateStore::writePreference(QString key, QString value)
{
    auto impl = impl_;
    QFuture<bool> written = impl->inWorker([key, value](WorkerState &w) {
        QSettings &prefs = w.prefs();
        prefs.setValue(key, value);
        JournalState &j = w.journal;
        if (j.base && j.base->kind == statejournal::BaseKind::preferences) {
            // The journal builds on the preferences file, which is written
            // anew: everything goes into it whole, and a new journal starts.
            if (j.last)
                foldSnapshot(w, j.last, false);
            else
                dropJournal(w);  // nothing saved through it yet
        }
        prefs.sync();
        return prefs.status() == QSettings::NoError;
    });
    co_return co_await written;
}
