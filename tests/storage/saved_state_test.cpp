// Saving and restoring the whole state, and carrying older data forward.

#include "storage/cache_file.h"
#include "storage/preferences.h"
#include "storage/saved_state.h"
#include "storage/saved_state_codec.h"
#include "storage/stored_message.h"
#include "storage/stored_message_reader.h"
#include "storage_test_support.h"
#include "support/fake_credential_store.h"
#include "support/full_disk_writer.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test runs real stores against a private temporary directory, with a preferences file, a
// cache directory and a fake credential store as the three places where state can live. A test
// either writes a state with persist() or plants preferences and cache bytes by hand, then builds
// a new store and checks what restore() gives or what bytes lie on disk. Separate stores stand for
// separate program starts: they share just the files and the credential object, so nothing
// remembered in memory can hide a missing write. Tests that compare the cache file byte for byte
// after repeated saves through one store use the store that writes whole, as a journalled save
// need not leave the full encoding in that file.
class SavedStateTest : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are initialised from root.path(), and
    // members are initialised in the order they are declared. Its destructor removes the whole
    // tree after the test.
    QTemporaryDir root;
    QString prefsPath = root.path() + QStringLiteral("/config/preferences.json");
    QString cacheDir = root.path() + QStringLiteral("/cache");
    // Shared by all stores of one test, so a password saved by one store is there for the next, as
    // in a system credential store that outlives the program.
    std::shared_ptr<FakeCredentialStore> credentials = std::make_shared<FakeCredentialStore>();

    std::unique_ptr<SavedStateStore> makeStore(cachefile::PieceWriter writer = {})
    {
        // The threshold is read from default-constructed options, so these stores fold their
        // journal as the defaults have it, whatever that value is.
        return makeStore(std::move(writer), SavedStateStoreOptions().journalFoldBytes);
    }

    // A store that writes every save whole, as it folds its journal: for the
    // tests of what such a write does.
    std::unique_ptr<SavedStateStore> makeWholeWritingStore(cachefile::PieceWriter writer = {})
    {
        return makeStore(std::move(writer), 0);
    }

    // Both helpers above end here, so paths, read limit and credentials are the same for
    // whole-writing and journalling stores, and the two differ just in the fold threshold.
    std::unique_ptr<SavedStateStore> makeStore(cachefile::PieceWriter writer, qint64 journalFoldBytes)
    {
        SavedStateStoreOptions options;
        options.preferencesPath = prefsPath;
        options.cacheReadLimit = std::chrono::milliseconds(2000);
        options.cacheWriter = std::move(writer);
        options.journalFoldBytes = journalFoldBytes;
        return std::make_unique<SavedStateStore>(options, credentials);
    }

    // Builds a new store for this one call. The temporary lives until the end of the full
    // expression, so it outlasts the task that runs on it.
    RestoredState restore() { return runTask(makeStore()->restore()); }

    void setPreference(const QString &key, const QVariant &value)
    {
        auto prefs = openPreferences(prefsPath);
        prefs->setValue(key, value);
        // Pushes the value out to the file, because the store under test opens the preferences for
        // itself.
        prefs->sync();
    }

    std::optional<QString> preference(const QString &key)
    {
        auto prefs = openPreferences(prefsPath);
        return preferenceString(*prefs, key);
    }

    // A missing or unreadable file gives the same empty array as an empty file. A test that
    // compares two results must therefore check first that one of them has content.
    QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Writes `replace` over the first `find` in `file`, in place (the same
    // file, not a new one), optionally keeping its times.
    void editInPlace(const QString &file, const QByteArray &find, const QByteArray &replace, bool keepTimes = false)
    {
        // A byte offset, as pwrite needs it, and -1 when the text is absent. The check below then
        // stops the helper before it writes at a wrong place.
        const qsizetype at = fileBytes(file).indexOf(find);
        ASSERT_GE(at, 0);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
        // Opened without O_TRUNC or O_CREAT, so the inode and all bytes outside the replacement
        // stay. Callers pass replacements of equal length, such as uid 5 for uid 7, which keeps
        // the JSON valid and the file size unchanged.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, replace.constData(), size_t(replace.size()), at), replace.size());
        if (keepTimes) {
            // As when the edit falls within the clock tick of the save.
            const timespec times[2] = {before.st_atim, before.st_mtim};
            // Puts back the access and modification times to the nanosecond. The inode's change
            // time still moves, since futimens cannot set that one.
            ASSERT_EQ(::futimens(fd, times), 0);
        }
        ::close(fd);
    }

    // Another store's save of other messages into the directory of `file`.
    void replaceWithAnotherSave(const QString &file)
    {
        SavedState other = fullState();
        other.messages = {sampleMessage(1)};
        // The store takes a directory and derives the file name itself, so the path of the cache
        // file is cut back to its directory.
        other.cacheDirectory = QFileInfo(file).absolutePath();
        // Saved by a separate store, so the store under test gets no word of it and finds a
        // different file at the path it knows.
        runTask(makeStore()->persist(other));
    }

    SavedState fullState()
    {
        SavedState s;
        s.accounts = {QStringLiteral("Ana@Example.com"), QStringLiteral("bia@x.com")};
        s.activeAccount = QStringLiteral("Ana@Example.com");
        s.passwords = {{"ana@example.com", "senha-da-ana"}, {"bia@x.com", "senha-da-bia"}};
        s.accountSettings = {{"ana@example.com", TavriAccountSettings{"imap.example.com", 143, "", 587, false}}};
        s.messages = {sampleMessage(5), sampleMessage(4, QStringLiteral("Arquivo"))};
        s.accountMessages = {{"bia@x.com", {sampleMessage(9)}}};
        s.locallyDeletedUids = {{"ana@example.com", {"inbox|3", "spam|1"}}};
        s.cacheDirectory = QStringLiteral(" ") + cacheDir + QStringLiteral(" ");
        s.syncPeriod = MailSyncPeriod::lastYear;
        return s;
    }
};

} // namespace

// Neither the preferences file nor the cache exists yet. Restoring must treat that as an ordinary
// start, with the default sync period and no request to rewrite anything.
TEST_F(SavedStateTest, FirstStartWithEmptyStores)
{
    const RestoredState r = restore();
    EXPECT_TRUE(r.state.accounts.isEmpty());
    EXPECT_EQ(r.state.activeAccount, std::nullopt);
    EXPECT_TRUE(r.state.messages.isEmpty());
    EXPECT_EQ(r.state.syncPeriod, MailSyncPeriod::lastWeek);
    EXPECT_FALSE(r.rewriteRequested);
}

TEST_F(SavedStateTest, EverythingSavedComesBack)
{
    runTask(makeStore()->persist(fullState()));
    EXPECT_EQ(preference(PreferenceKeys::accountMessages), std::nullopt) << "the file took the message cache";
    EXPECT_EQ(preference(PreferenceKeys::cacheDirectory), cacheDir);
    EXPECT_EQ(credentials->entries.value("bia@x.com"), QStringLiteral("senha-da-bia"));

    const RestoredState r = restore();
    const SavedState &s = r.state;
    EXPECT_EQ(s.accounts, fullState().accounts);
    EXPECT_EQ(s.activeAccount, QStringLiteral("Ana@Example.com"));
    EXPECT_EQ(s.passwords, fullState().passwords);
    EXPECT_EQ(s.accountSettings, fullState().accountSettings);
    EXPECT_EQ(s.locallyDeletedUids, fullState().locallyDeletedUids);
    EXPECT_EQ(s.syncPeriod, MailSyncPeriod::lastYear);
    EXPECT_EQ(s.cacheDirectory, cacheDir);  // stored trimmed
    ASSERT_EQ(s.messages.size(), 2);
    expectSameStoredFields(s.messages[1], sampleMessage(4, QStringLiteral("Arquivo")));
    ASSERT_EQ(s.accountMessages.value("bia@x.com").size(), 1);
    // Two messages under a key that fullState() never put into accountMessages: the save filed the
    // active list under the lower-case active address.
    EXPECT_EQ(s.accountMessages.value("ana@example.com").size(), 2);
    EXPECT_TRUE(r.rewriteRequested);  // the active list is always stored as well
}

TEST_F(SavedStateTest, SavedActiveAddressNotAmongAccountsSelectsTheFirst)
{
    setPreference(PreferenceKeys::configuredAccounts, QStringList({"Primeira@x.com", "segunda@x.com"}));
    setPreference(PreferenceKeys::activeAccount, QStringLiteral("sumiu@x.com"));
    EXPECT_EQ(restore().state.activeAccount, QStringLiteral("Primeira@x.com"));

    // The saved address is matched without regard to case or outer spaces, so this still finds the
    // second account instead of falling back to the first.
    setPreference(PreferenceKeys::activeAccount, QStringLiteral("  SEGUNDA@x.com "));
    EXPECT_EQ(restore().state.activeAccount, QStringLiteral("segunda@x.com"));  // spelled as in the list
}

// The stored name counts just when the version key beside it is 2. With no version or version 1,
// or with a name that is not known, the result is the default lastWeek.
TEST_F(SavedStateTest, SyncWindowNeedsTheVersionKey)
{
    const struct {
        QVariant name;
        QVariant version;
        MailSyncPeriod expected;
    } cases[] = {
        {QStringLiteral("lastYear"), QVariant(), MailSyncPeriod::lastWeek},
        {QStringLiteral("lastYear"), 2, MailSyncPeriod::lastYear},
        {QStringLiteral("all"), 2, MailSyncPeriod::all},
        {QStringLiteral("someday"), 2, MailSyncPeriod::lastWeek},
        {QStringLiteral("lastMonth"), 1, MailSyncPeriod::lastWeek},
    };
    for (const auto &c : cases) {
        auto prefs = openPreferences(prefsPath);
        // Drops what the round before left. Otherwise a version key from an earlier case would
        // still stand when a case without one runs.
        prefs->clear();
        prefs->setValue(PreferenceKeys::syncPeriod, c.name);
        if (c.version.isValid())
            prefs->setValue(PreferenceKeys::syncPeriodVersion, c.version);
        prefs->sync();
        // Closes this handle before the store opens the same file, so that there is one user of
        // the preferences at a time.
        prefs.reset();
        EXPECT_EQ(restore().state.syncPeriod, c.expected) << c.name.toString().toStdString();
    }
}

// A bare number comes from data without folders and is read as an inbox message: 15 becomes
// "inbox|15". The text "abc" is neither a number nor a folder and uid pair and is dropped, while
// "spam|2" passes unchanged.
TEST_F(SavedStateTest, BareUidMarkersBecomeInboxMarkers)
{
    setPreference(PreferenceKeys::locallyDeletedUids, QStringLiteral(R"({"a@x.com":[15,"abc","spam|2"]})"));
    EXPECT_EQ(restore().state.locallyDeletedUids.value("a@x.com"), (QSet<QString>{"inbox|15", "spam|2"}));
}

// The settings text breaks off in the middle of an object. Restoring must still finish and give no
// settings, not a half-read entry with port 1.
TEST_F(SavedStateTest, CorruptSettingsGiveDefaults)
{
    setPreference(PreferenceKeys::configuredAccounts, QStringList({"a@x.com"}));
    setPreference(PreferenceKeys::accountSettings, QStringLiteral("{\"a@x.com\": {\"incomingPort\": 1"));
    const RestoredState r = restore();
    EXPECT_TRUE(r.state.accountSettings.isEmpty());
}

TEST_F(SavedStateTest, OlderPasswordMovesToTheCredentialStore)
{
    setPreference(PreferenceKeys::configuredAccounts, QStringList({"Ana@x.com"}));
    setPreference(PreferenceKeys::olderAccountPassword, QStringLiteral("antiga"));
    // An empty object in the second older key: it holds nothing to move, yet it has to go together
    // with the first key once the move succeeds.
    setPreference(PreferenceKeys::olderAccountPasswords, QStringLiteral("{}"));

    // A store that refuses keeps the older keys for the next start.
    credentials->refuseWrites = true;
    // A refused write must not cost the user the password. It is still handed to this session, and
    // the older key stays as the one lasting copy.
    EXPECT_EQ(restore().state.passwords.value("ana@x.com"), QStringLiteral("antiga"));
    EXPECT_EQ(preference(PreferenceKeys::olderAccountPassword), QStringLiteral("antiga"));

    // The next start tries the move again from the key that was kept. Both older keys are removed
    // once the credential store holds the password, so at no point is it stored nowhere.
    credentials->refuseWrites = false;
    EXPECT_EQ(restore().state.passwords.value("ana@x.com"), QStringLiteral("antiga"));
    EXPECT_EQ(credentials->entries.value("ana@x.com"), QStringLiteral("antiga"));
    EXPECT_EQ(preference(PreferenceKeys::olderAccountPassword), std::nullopt);
    EXPECT_EQ(preference(PreferenceKeys::olderAccountPasswords), std::nullopt);
}

TEST_F(SavedStateTest, OlderPasswordObjectDoesNotOverrideTheCredentialStore)
{
    setPreference(PreferenceKeys::configuredAccounts, QStringList({"a@x.com", "b@x.com"}));
    setPreference(PreferenceKeys::olderAccountPasswords, QStringLiteral(R"({"A@x.com":"velha-a","b@x.com":"velha-b"})"));
    // Account a has an entry in both places and b just in the older object. The entry here wins
    // for a, and b's older password is moved over. The older object is then removed whole, with
    // the outdated value for a in it.
    credentials->entries.insert("a@x.com", "nova-a");
    const RestoredState r = restore();
    EXPECT_EQ(r.state.passwords, (AccountPasswords{{"a@x.com", "nova-a"}, {"b@x.com", "velha-b"}}));
    EXPECT_EQ(credentials->entries.value("b@x.com"), QStringLiteral("velha-b"));
    EXPECT_EQ(preference(PreferenceKeys::olderAccountPasswords), std::nullopt);
}

// Data from before messages were kept per account: one flat list with no owner. It is given to the
// sole configured account, in its stored order with uid 2 first, and a rewrite is requested so
// that the state gets saved in the current form.
TEST_F(SavedStateTest, OlderSingleListFillsAnEmptyCache)
{
    setPreference(PreferenceKeys::configuredAccounts, QStringList({"a@x.com"}));
    setPreference(PreferenceKeys::cachedMessages, listToJson({sampleMessage(2), sampleMessage(1)}));
    const RestoredState r = restore();
    ASSERT_EQ(r.state.messages.size(), 2);
    EXPECT_EQ(r.state.messages[0].uid, 2);
    EXPECT_EQ(r.state.accountMessages.value("a@x.com").size(), 2);
    EXPECT_TRUE(r.rewriteRequested);
}

TEST_F(SavedStateTest, MessageCacheMovesBetweenPreferencesAndFile)
{
    SavedState s = fullState();
    // Without a directory the message cache has no file to go to and lives in the preferences.
    s.cacheDirectory.reset();
    runTask(makeStore()->persist(s));
    const auto inPrefs = preference(PreferenceKeys::accountMessages);
    ASSERT_TRUE(inPrefs.has_value());
    EXPECT_EQ(decodeAccountMessageCache(inPrefs).value("bia@x.com").size(), 1);
    EXPECT_EQ(preference(PreferenceKeys::cacheDirectory), std::nullopt);
    EXPECT_FALSE(QFile::exists(accountMessageCacheFile(cacheDir)));

    // Setting the directory moves the cache. The copy in the preferences must go, or two copies
    // could drift apart.
    s.cacheDirectory = cacheDir;
    runTask(makeStore()->persist(s));
    EXPECT_EQ(preference(PreferenceKeys::accountMessages), std::nullopt);
    EXPECT_EQ(decodeAccountMessageCacheUtf8(fileBytes(accountMessageCacheFile(cacheDir))).value("bia@x.com").size(), 1);
}

TEST_F(SavedStateTest, FullDiskKeepsTheGoodFileAndTheCacheInThePreferences)
{
    runTask(makeStore()->persist(fullState()));
    const QByteArray good = fileBytes(accountMessageCacheFile(cacheDir));
    ASSERT_FALSE(good.isEmpty());

    // Fails on the first piece, so not one byte of the new cache gets through.
    const cachefile::PieceWriter full = [](int, QByteArrayView, QString &error) {
        error = QStringLiteral("No space left on device");
        return false;
    };
    CapturedDiagnostics diagnostics;
    SavedState changed = fullState();
    // Leaves just uid 5 for ana. One message then marks the newer cache and two mark the file from
    // the first save.
    changed.messages.removeLast();
    runTask(makeStore(full)->persist(changed));

    EXPECT_TRUE(diagnostics.anyStartsWith(QStringLiteral("Tavri cache write failed: ")));
    EXPECT_EQ(fileBytes(accountMessageCacheFile(cacheDir)), good);
    // A failed write has to clean up after itself; the single entry is the good file.
    EXPECT_EQ(QDir(cacheDir).entryList(QDir::Files).size(), 1) << "no temporary file left";
    // The newer cache lives in the preferences instead...
    EXPECT_EQ(decodeAccountMessageCache(preference(PreferenceKeys::accountMessages)).value("ana@example.com").size(), 1);
    // ...but the readable file wins at the next start, as it always does.
    EXPECT_EQ(restore().state.messages.size(), 2);
}

TEST_F(SavedStateTest, UnreadableCacheFileFallsBackAndIsKeptBeforeTheNextSave)
{
    SavedState s = fullState();
    // Without a directory, persist() puts a good copy of the cache into the preferences, which is
    // what the restore has to fall back on.
    s.cacheDirectory.reset();
    QDir().mkpath(cacheDir);
    const struct {
        const char *name;
        QByteArray bytes;
    } damaged[] = {
        {"invalid utf-8", "{\"ana@example.com\":[{\"body\":\"\xff\"}]}"},
        {"truncated json", "{\"ana@example.com\":[{\"body\":\"x"},
        {"wrong type", "{\"ana@example.com\":[{\"uid\":\"1\"}]}"},
    };
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.name);
        runTask(makeStore()->persist(s));  // the preferences hold a good copy
        const QString file = accountMessageCacheFile(cacheDir);
        // Clears the cache file and the kept copy of the round before, so that the count of kept
        // files below is this round's alone.
        for (const QString &name : QDir(cacheDir).entryList(QDir::Files))
            QFile::remove(cacheDir + "/" + name);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(d.bytes);
        }
        // Set after the save, because a save without a directory removes this key. From here on
        // the next store looks for the cache in the damaged file.
        setPreference(PreferenceKeys::cacheDirectory, cacheDir);

        CapturedDiagnostics diagnostics;
        auto store = makeStore();
        const RestoredState r = runTask(store->restore());
        EXPECT_TRUE(diagnostics.anyStartsWith(QStringLiteral("Tavri cache read failed: ")));
        // Fallback: the copy in the preferences.
        EXPECT_EQ(r.state.accountMessages.value("bia@x.com").size(), 1);

        // The restored state carries the cache directory set above, so this save goes to the very
        // path where the damaged file lies.
        SavedState next = r.state;
        runTask(store->persist(next));
        const QStringList kept = QDir(cacheDir).entryList({"tavrimail-cache.json.unreadable-*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        // The damaged bytes must survive unchanged under the new name, since they may be the last
        // copy of messages that could still be recovered by hand.
        EXPECT_EQ(fileBytes(cacheDir + "/" + kept.first()), d.bytes);
        EXPECT_EQ(decodeAccountMessageCacheUtf8(fileBytes(file)).value("bia@x.com").size(), 1);
    }
}

TEST_F(SavedStateTest, OverlappingSavesNeverLetAnOlderSnapshotWin)
{
    auto store = makeStore();
    std::vector<QCoro::Task<void>> saves;
    for (int i = 1; i <= 5; ++i) {
        // Snapshot i holds uids 1 to i, so the number of messages found at the end tells which
        // snapshot won.
        SavedState s = fullState();
        s.messages = {};
        for (int uid = 1; uid <= i; ++uid)
            s.messages.append(sampleMessage(uid));
        // A QCoro task starts running when it is called and goes on to its first suspension, so
        // all five saves are under way before the first one is waited for.
        saves.push_back(store->persist(s));  // none awaited before the next starts
    }
    for (auto &save : saves)
        runTask(std::move(save));
    const RestoredState r = restore();
    EXPECT_EQ(r.state.messages.size(), 5);
    // The active list is also stored in the preferences. Both places must end with the fifth
    // snapshot, not a mix of two saves.
    EXPECT_EQ(listFromJson(*preference(PreferenceKeys::cachedMessages)).size(), 5);
}

TEST_F(SavedStateTest, UnchangedMessagesKeepTheirEncoding)
{
    // Saving the same records again writes byte-identical text.
    auto store = makeWholeWritingStore();
    SavedState s = fullState();
    runTask(store->persist(s));
    const QByteArray first = fileBytes(accountMessageCacheFile(cacheDir));
    // Changes one field of one message. The other records are the same as in the first save, so
    // their text may be reused.
    s.messages[0] = s.messages[0].copyWith({.folder = QStringLiteral("Lixeira")});
    runTask(store->persist(s));
    const QByteArray second = fileBytes(accountMessageCacheFile(cacheDir));
    EXPECT_NE(first, second);
    const auto back = decodeAccountMessageCacheUtf8(second).value("ana@example.com");
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].folder, QStringLiteral("Lixeira"));
    EXPECT_EQ(back[1].folder, QStringLiteral("Arquivo"));
    // Reused text and newly encoded text must join into exactly what a single encoding of the
    // whole state gives, separators and order included.
    EXPECT_EQ(second, encodeAccountMessageCache({{"ana@example.com", s.messages}, {"bia@x.com", {sampleMessage(9)}}}));
}

TEST_F(SavedStateTest, NoPasswordInPreferencesCacheFileOrDiagnostics)
{
    const QString secret = QStringLiteral("S3nh@-Únic4-9f7e");
    CapturedDiagnostics diagnostics;
    {
        SavedState s = fullState();
        s.passwords.insert("ana@example.com", secret);
        runTask(makeStore()->persist(s));
        SavedState noDir = s;
        noDir.cacheDirectory.reset();  // the message cache into the preferences too
        runTask(makeStore()->persist(noDir));
        // Back to the file once more, so the cache has now been moved both ways with the password
        // in the state.
        runTask(makeStore()->persist(s));
        const RestoredState r = restore();
        EXPECT_EQ(r.state.passwords.value("ana@example.com"), secret);
    }
    // The files are searched as raw bytes, so the secret is looked for in its UTF-8 form. Hidden
    // files are listed as well, so a leftover with a leading dot would be searched too.
    const QByteArray needle = secret.toUtf8();
    for (const QString &dir : {root.path() + "/config", cacheDir}) {
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
            EXPECT_FALSE(fileBytes(dir + "/" + name).contains(needle)) << name.toStdString();
        }
    }
    for (const QString &line : diagnostics.lines())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST_F(SavedStateTest, LargeMessageCacheComesBackWhole)
{
    // Large enough that the cache text is handed back to the system while it
    // is parsed, from the cache file and from the preferences alike.
    QString filler;
    // Gives roughly 30,000 characters for each message, with quotes, backslashes, tabs and
    // accented letters throughout, so that escapes and multi-byte characters fall at many
    // different places in the text.
    for (int line = 0; line < 700; ++line)
        filler += QStringLiteral("\nlinha %1 com \"aspas\", barra \\ e\ttabula\xe7\xe3o").arg(line);
    QList<MailMessage> list;
    for (qint64 uid = 1; uid <= 400; ++uid) {
        MailMessage m = sampleMessage(uid);
        // The uid at the very end makes each body different, so a lost tail or two swapped
        // messages show up in the comparison.
        m.rawBody = m.rawBody.toString() + filler + QStringLiteral("\nfim %1").arg(uid);
        list.append(m);
    }
    for (const bool inFile : {true, false}) {
        SCOPED_TRACE(inFile ? "cache file" : "preferences");
        // Both stores of messages are emptied, so the second round cannot pass on the cache file
        // that the first one wrote.
        QFile::remove(prefsPath);
        QFile::remove(accountMessageCacheFile(cacheDir));
        SavedState s = fullState();
        s.messages = list;
        s.accountMessages = {{"bia@x.com", list.mid(0, 150)}};
        if (!inFile)
            s.cacheDirectory.reset();
        runTask(makeStore()->persist(s));
        const qint64 stored = inFile ? QFileInfo(accountMessageCacheFile(cacheDir)).size() : QFileInfo(prefsPath).size();
        // Guards the premise of the test: were the sample to shrink, this would fail instead of
        // letting a small cache pass for a large one.
        ASSERT_GT(stored, 17 * 1024 * 1024);

        const RestoredState r = restore();
        ASSERT_EQ(r.state.messages.size(), list.size());
        ASSERT_EQ(r.state.accountMessages.value("bia@x.com").size(), 150);
        for (qsizetype i = 0; i < list.size(); ++i) {
            expectSameStoredFields(r.state.messages[i], list[i]);
            // Stops at the first record that differs, as one shifted message would otherwise
            // report hundreds of failures with very long bodies.
            if (HasFailure())
                return;
        }
        expectSameStoredFields(r.state.accountMessages.value("bia@x.com").last(), list[149]);
    }
}

TEST_F(SavedStateTest, SharedListsAreWrittenExactlyAsCopiedOnes)
{
    // The same state saved once with copied message lists and once with the
    // lists handed over as shared records: both files byte for byte alike.
    SavedState s = fullState();
    s.messages.append(sampleMessage(2, QStringLiteral("Lixeira")));
    const auto shared = [](const QList<MailMessage> &messages) {
        SharedMailMessages refs;
        for (const MailMessage &m : messages) refs.append(std::make_shared<const MailMessage>(m));
        return refs;
    };
    SharedMessageLists lists;
    for (auto it = s.accountMessages.cbegin(); it != s.accountMessages.cend(); ++it)
        lists.accountMessages.insert(it.key(), shared(it.value()));
    lists.messages = shared(s.messages);
    // The message lists are emptied here, so what the second save writes can come from nowhere but
    // the shared records.
    SavedState withoutLists = s;
    withoutLists.accountMessages.clear();
    withoutLists.messages.clear();

    runTask(makeStore()->persist(s));
    const QByteArray cacheCopied = fileBytes(accountMessageCacheFile(cacheDir));
    const QByteArray prefsCopied = fileBytes(prefsPath);
    // The second store must start from nothing, as the first did; a leftover file could pass for
    // its output.
    QFile::remove(accountMessageCacheFile(cacheDir));
    QFile::remove(prefsPath);

    runTask(makeStore()->persist(withoutLists, lists));
    // Two missing files would also compare as equal, so this makes sure that the first save wrote
    // something.
    EXPECT_FALSE(cacheCopied.isEmpty());
    EXPECT_EQ(fileBytes(accountMessageCacheFile(cacheDir)), cacheCopied);
    EXPECT_EQ(fileBytes(prefsPath), prefsCopied);
    const RestoredState r = restore();
    ASSERT_EQ(r.state.messages.size(), 3);
    expectSameStoredFields(r.state.messages[2], sampleMessage(2, QStringLiteral("Lixeira")));
}

TEST_F(SavedStateTest, ALongReadThatKeepsGoingIsNotTakenForAHungOne)
{
    // The cache arrives through a pipe in pieces, each well within the read
    // limit of the others but all of them together well beyond it: the file
    // is read, not given up as unreadable. (A read that stops is covered by
    // the cache-file tests.)
    setPreference(PreferenceKeys::configuredAccounts, QStringList({"ana@example.com"}));
    setPreference(PreferenceKeys::cacheDirectory, cacheDir);
    QDir().mkpath(cacheDir);
    const QByteArray fifo = QFile::encodeName(accountMessageCacheFile(cacheDir));
    // A pipe stands at the path of the cache file, so the test sets the pace at which the bytes
    // arrive.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    constexpr qsizetype piece = 4 * 1024 * 1024;  // one read of the reader
    constexpr int pieces = 8;
    const QByteArray head = "{\"ana@example.com\":[{\"uid\":7,\"senderEmail\":\"";
    const QByteArray tail = "\"}]}";
    // Padded to exactly 8 pieces of 4 MiB, so the loop in the writer can step by whole pieces
    // without a shorter last one.
    QByteArray text = head + QByteArray(pieces * piece - head.size() - tail.size(), 'x') + tail;
    std::thread writer([&] {
        // Opening a pipe for writing blocks until a reader opens it, so this has to happen on a
        // thread of its own while the restore runs.
        const int fd = ::open(fifo.constData(), O_WRONLY);
        for (int i = 0; i < pieces && fd >= 0; ++i) {
            // Eight pauses of 400 ms make at least 3200 ms in all, beyond the 1500 ms limit set
            // below, while a single pause stays well under it. A limit on the whole read would
            // give up here; a limit on the wait for progress does not.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            const char *at = text.constData() + i * piece;
            // A pipe holds far less than a piece, so a write may take just part of it, and the
            // rest is sent in further turns.
            for (qsizetype left = piece; left > 0;) {
                const ssize_t n = ::write(fd, at, size_t(left));
                if (n <= 0) break;
                at += n;
                left -= n;
            }
        }
        ::close(fd);
    });
    SavedStateStoreOptions options;
    options.preferencesPath = prefsPath;
    options.cacheReadLimit = std::chrono::milliseconds(1500);
    SavedStateStore store(options, credentials);
    const RestoredState r = runTask(store.restore());
    // Joined before the first assertion: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    writer.join();
    ASSERT_EQ(r.state.messages.size(), 1);
    EXPECT_EQ(r.state.messages[0].uid, 7);
    // The length of the one long value shows that no piece was lost or read twice where two reads
    // meet.
    EXPECT_EQ(r.state.messages[0].senderEmail.size(), pieces * piece - head.size() - tail.size());
}

TEST_F(SavedStateTest, ASaveAfterTheCacheFileChangedOrASaveFailedWritesWhatAFreshEncodingWrites)
{
    // A save copies unchanged messages from the cache file the store wrote
    // last. Whatever became of that file, or of a save in between, the next
    // save writes exactly the encoding of its own state.
    bool full = false;
    const cachefile::PieceWriter writer = writerFailingWhenFull(full);
    // The lambdas are made before any store exists. They capture this pointer by reference, and
    // each round sets it to its own store before it calls one.
    SavedStateStore *current = nullptr;
    const struct {
        const char *name;
        std::function<void(const QString &file)> disturb;
    } cases[] = {
        {"left alone", [](const QString &) {}},
        // Unchanged messages of both accounts, edited behind the store's back.
        {"edited in place, times kept",
         [&](const QString &file) {
             // Uid 5 belongs to ana, and the text in the next edit to bia's message 9. The later
             // save changes neither, so these are the records it would copy from the file. With
             // size and modification time unchanged, those two cannot reveal the edit.
             editInPlace(file, "\"uid\":5,", "\"uid\":7,", true);
             editInPlace(file, "relatório 9.", "relatório 8.", true);
         }},
        {"edited in place", [&](const QString &file) { editInPlace(file, "\"uid\":5,", "\"uid\":6,", false); }},
        {"truncated", [](const QString &file) { ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), 100), 0); }},
        {"replaced by another save's file", [&](const QString &file) { replaceWithAnotherSave(file); }},
        {"deleted", [](const QString &file) { ASSERT_TRUE(QFile::remove(file)); }},
        {"a failed save in between",
         [&](const QString &file) {
             SavedState other = fullState();
             other.messages.removeFirst();
             other.cacheDirectory = QFileInfo(file).absolutePath();
             // The disk is full for this one save. It goes through the same store and to the same
             // directory, so what the store remembers of its last write is put to the test.
             full = true;
             runTask(current->persist(other));
             full = false;
         }},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SavedState s = fullState();
        // A directory for each round, so no round finds the cache file of an earlier one.
        s.cacheDirectory = cacheDir + QStringLiteral("/%1").arg(++round);
        const QString file = accountMessageCacheFile(*s.cacheDirectory);
        auto store = makeWholeWritingStore(writer);
        current = store.get();
        runTask(store->persist(s));
        c.disturb(file);

        // Changes uid 4 alone and leaves uid 5 and bia's message as candidates for copying.
        s.messages[1] = s.messages[1].copyWith({.folder = QStringLiteral("Lixeira")});
        runTask(store->persist(s));
        EXPECT_EQ(fileBytes(file),
                  encodeAccountMessageCache({{"ana@example.com", s.messages}, {"bia@x.com", {sampleMessage(9)}}}));
        auto prefs = openPreferences(prefsPath);
        // The list in the preferences is checked too, since it is written from the same records.
        EXPECT_EQ(preferenceUtf8(*prefs, PreferenceKeys::cachedMessages), listToJsonUtf8(s.messages));
    }
}

namespace {

// Files under `directory` that this process still holds open though they are
// gone from the directory (renamed over or deleted).
int heldDeletedFilesUnder(const QString &directory)
{
    int held = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed: the link of a deleted file points to a name that no longer exists,
    // and QDir leaves such broken links out without it.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        // On Linux the link text of an open file that was removed is its former path followed by "
        // (deleted)", which is what the next test looks for.
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(directory) && target.endsWith(QStringLiteral(" (deleted)")))
            ++held;
    }
    return held;
}

} // namespace

TEST_F(SavedStateTest, RestoredSourcesStayInTheCacheFileAndTheNextSaveWritesThemWhole)
{
    // A restore leaves the sources it keeps as read in the cache file. What
    // becomes of that file afterwards, a save still writes every source as it
    // was, or fails and writes nothing when one can no longer be read back.
    const struct {
        const char *name;
        std::function<void(const QString &file)> disturb;
        // Whether the sources can still be had after the disturbance. Replacing or deleting the
        // file takes away just its name, and an open descriptor keeps the old content. Editing or
        // truncating changes that content itself.
        bool sourcesReadBack;
    } cases[] = {
        {"left alone", [](const QString &) {}, true},
        {"replaced by another save's file", [&](const QString &file) { replaceWithAnotherSave(file); }, true},
        {"deleted", [](const QString &file) { ASSERT_TRUE(QFile::remove(file)); }, true},
        // Only the source part of a message: its other fields are in memory.
        {"a source edited in place", [&](const QString &file) { editInPlace(file, "Relatorio 4", "Relatorio 7"); },
         false},
        {"truncated", [](const QString &file) { ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), 100), 0); },
         false},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SavedState s = fullState();
        s.cacheDirectory = cacheDir + QStringLiteral("/%1").arg(++round);
        const QString file = accountMessageCacheFile(*s.cacheDirectory);
        // Written by another store, so the one below knows the file through its restore alone.
        runTask(makeStore()->persist(s));

        auto store = makeWholeWritingStore();
        RestoredState r = runTask(store->restore());
        ASSERT_EQ(r.state.messages.size(), 2);
        // The premise of all cases: if the sources were already in memory, nothing done to the
        // file could matter.
        for (const MailMessage &m : r.state.messages)
            EXPECT_TRUE(m.rawBody.isDeferred());
        c.disturb(file);
        const QByteArray disturbed = fileBytes(file);

        // A source that changed on disk must read as empty. Returning the edited text would pass
        // it off as the message that was restored.
        EXPECT_EQ(r.state.messages[1].rawBody.toString(),
                  c.sourcesReadBack ? sampleMessage(4).rawBody.toString() : QString());
        // A change in another field gives the save something to write, while both sources still
        // have to come from the disturbed file.
        r.state.messages[0] = r.state.messages[0].copyWith({.folder = QStringLiteral("Lixeira")});
        CapturedDiagnostics diagnostics;
        runTask(store->persist(r.state));
        if (c.sourcesReadBack) {
            s.messages[0] = s.messages[0].copyWith({.folder = QStringLiteral("Lixeira")});
            EXPECT_EQ(fileBytes(file),
                      encodeAccountMessageCache({{"ana@example.com", s.messages}, {"bia@x.com", {sampleMessage(9)}}}));
            EXPECT_FALSE(diagnostics.anyStartsWith(QStringLiteral("Tavri cache write failed")));
            // After the save the sources refer to the new file, so the old one must be let go. A
            // descriptor kept open would hold the disk space of a deleted cache for as long as the
            // program runs.
            EXPECT_EQ(heldDeletedFilesUnder(*s.cacheDirectory), 0) << "the sources moved to the new file";
            EXPECT_EQ(r.state.messages[1].rawBody.toString(), sampleMessage(4).rawBody.toString());
        } else {
            // The file stays as the disturbance left it. Writing the state with an empty source
            // would turn a read error into a lasting loss.
            EXPECT_EQ(fileBytes(file), disturbed) << "a save that cannot write every source writes nothing";
            EXPECT_TRUE(diagnostics.anyStartsWith(QStringLiteral("Tavri cache write failed: a message source")));
        }
    }
}

TEST_F(SavedStateTest, SourcesWrittenInAnotherFormOrWithFramingAreWrittenBackInTheWritersOwnForm)
{
    // A cache file from another writer: one source with escapes this writer
    // does not use, one with IMAP framing that the restore cleans away.
    SavedState s = fullState();
    // This save is there for the preferences: accounts, active address and cache directory must be
    // in place for the restore. The file it writes is replaced below.
    runTask(makeStore()->persist(s));
    const QString file = accountMessageCacheFile(cacheDir);
    const QByteArray escaped = R"("Subject: caf\u00e9 \/ x\u000aFrom: a@b.c\u000a\u000acorpo\n\u0009fim\u00E7")";
    // The mail itself is wrapped in a FETCH line before it and a closing bracket with a tagged OK
    // line after it.
    const QByteArray framed = R"("* 5 FETCH (UID 9 BODY[] {40}\nSubject: x\nFrom: a@b.c\n\ncorpo\n)\nh1 OK done")";
    const QByteArray foreign = R"({"ana@example.com":[{"uid":1,"rawBody": )" + escaped + R"(},{"uid":2,"rawBody":)"
                               + framed + R"(}],"bia@x.com":[]})";
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(foreign), foreign.size());
    }
    // The in-memory parser gives the expected records, and the literal texts below pin down what
    // it must have decoded, so the two readers cannot agree on a wrong result.
    const std::optional<AccountMessageLists> expected = readAccountMessageCache(foreign);
    ASSERT_TRUE(expected.has_value());
    const QList<MailMessage> expectedList = expected->value(QStringLiteral("ana@example.com"));
    ASSERT_EQ(expectedList.size(), 2);
    EXPECT_EQ(expectedList[0].rawBody.toString(),
              QStringLiteral("Subject: café / x\nFrom: a@b.c\n\ncorpo\n\tfimç"));
    EXPECT_EQ(expectedList[1].rawBody.toString(), QStringLiteral("Subject: x\nFrom: a@b.c\n\ncorpo"));

    auto store = makeWholeWritingStore();
    RestoredState r = runTask(store->restore());
    ASSERT_EQ(r.state.messages.size(), 2);
    // Unusual escapes do not stop a source from being left in the file, as decoding it there still
    // gives the right text.
    EXPECT_TRUE(r.state.messages[0].rawBody.isDeferred());
    EXPECT_FALSE(r.state.messages[1].rawBody.isDeferred()) << "a cleaned source is not the one in the file";
    for (qsizetype i = 0; i < 2; ++i)
        expectSameStoredFields(r.state.messages[i], expectedList[i]);

    runTask(store->persist(r.state));
    // Copying the stored bytes of the first source would carry its foreign escapes along, and this
    // comparison would fail. The empty list of bia must be kept as well.
    EXPECT_EQ(fileBytes(file), encodeAccountMessageCache({{"ana@example.com", expectedList}, {"bia@x.com", {}}}));
    // Reads the rewritten file with a new store, which shows that the sources survive a full round
    // after the change of form.
    const RestoredState again = restore();
    ASSERT_EQ(again.state.messages.size(), 2);
    for (qsizetype i = 0; i < 2; ++i)
        EXPECT_EQ(again.state.messages[i].rawBody.toString(), expectedList[i].rawBody.toString());
}
