// Saving onto a full disk and into a read-only directory; run through
// scripts/with-small-tmpfs.sh, which provides both.

#include "storage/cache_file.h"
#include "storage/preferences.h"
#include "storage/saved_state.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Joins the root named by the environment variable with `name`. With the variable unset the root
// is empty and "full" becomes "/full", which the exists() assertions in the tests are there to
// catch.
QString mountedDir(const char *name)
{
    return qEnvironmentVariable("TAVRI_SMALL_TMPFS") + QLatin1Char('/') + QLatin1String(name);
}

// The raw source alone is 100,012 ASCII characters (12 of header, 100,000 of filler), so the
// number of messages decides whether a save fits on the disk.
MailMessage bigMessage(qint64 uid)
{
    MailMessage m;
    m.uid = uid;
    m.folder = QStringLiteral("Entrada");
    m.mailbox = QStringLiteral("INBOX");
    m.rawBody = QStringLiteral("Subject: x\n\n") + QString(100000, u'y');
    m.body = QStringLiteral("y");
    return m;
}

} // namespace

TEST(SmallDisk, FullDiskKeepsTheGoodCacheFileAndFallsBackToThePreferences)
{
    const QString full = mountedDir("full");
    ASSERT_TRUE(QDir(full).exists()) << "run through scripts/with-small-tmpfs.sh";
    // Every save written whole; and saves that go to the journal (beside the
    // preferences, on another disk here), written whole when the store closes.
    for (const bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "journal, then the close" : "every save whole");
        // The mounted directory outlives a round, unlike `config`; a file left there would take up
        // the space the first save needs.
        QFile::remove(accountMessageCacheFile(full));
        QTemporaryDir config;
        SavedStateStoreOptions options;
        options.preferencesPath = config.path() + QStringLiteral("/preferences.json");
        // Zero selects the round where every save is written whole; the other round keeps the
        // default and so goes through the journal.
        if (!journal)
            options.journalFoldBytes = 0;
        auto store = std::make_unique<SavedStateStore>(options, std::make_shared<FakeCredentialStore>());

        SavedState state;
        state.accounts = {QStringLiteral("a@x.com")};
        state.activeAccount = state.accounts.first();
        state.cacheDirectory = full;
        state.messages = {bigMessage(1)};
        runTask(store->persist(state));
        QFile file(accountMessageCacheFile(full));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray good = file.readAll();
        file.close();
        // Without this, an empty first file would let the later comparison pass on nothing.
        ASSERT_FALSE(good.isEmpty());

        // Three messages of 100 KB no longer fit beside the first file.
        state.messages = {bigMessage(3), bigMessage(2), bigMessage(1)};
        runTask(store->persist(state));
        // Must come before the checks: in the journal round the whole write is only tried as the
        // store closes.
        store.reset();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), good);
        file.close();
        // Hidden files are listed too, so a partly written file left behind would show.
        EXPECT_EQ(QDir(full).entryList(QDir::Files | QDir::Hidden), QStringList({"tavrimail-cache.json"}));
        auto prefs = openPreferences(options.preferencesPath);
        const auto copy = preferenceString(*prefs, PreferenceKeys::accountMessages);
        ASSERT_TRUE(copy.has_value());
        // Three messages, where the cache file still holds one: the copy comes from the second
        // save.
        EXPECT_EQ(decodeAccountMessageCache(copy).value("a@x.com").size(), 3);
    }
}

TEST(SmallDisk, ReadOnlyDirectoryIsRefused)
{
    const QString readonly = mountedDir("readonly");
    ASSERT_TRUE(QDir(readonly).exists()) << "run through scripts/with-small-tmpfs.sh";
    EXPECT_FALSE(runTask(isCacheDirectoryWritable(readonly)));
    EXPECT_FALSE(runTask(writeAccountMessageCacheToDirectory(readonly, "{}")));
    // The refused calls must not leave a probe or partial file either.
    EXPECT_TRUE(QDir(readonly).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(runTask(readAccountMessageCacheFromDirectory(readonly)).has_value());
}
