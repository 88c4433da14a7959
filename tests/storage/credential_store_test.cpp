// SecureCredentialStore over an in-memory platform store and one that never
// answers; the in-memory controller fake.

#include "storage/secure_credential_store.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "storage_test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Checks how an address becomes an entry name and how the store's operations end with a backend
// that answers and one that stays silent. The name is built from the trimmed, lower-cased address,
// which is why different spellings of one address reach the same entry. The duration given to the
// store's constructor limits each backend operation, so a silent backend leads to a failed or
// empty result instead of an endless wait.
TEST(CredentialStore, EntryNameIsBase64UrlOfTheAccountKeyWithPadding)
{
    const struct {
        QString address;
        QString key;
    } cases[] = {
        // 9 bytes: no padding.
        {QStringLiteral("abc@x.com"), QStringLiteral("tavri.password.YWJjQHguY29t")},
        // Trimmed and lower-cased first; 10 bytes: "==".
        {QStringLiteral("  ABCD@X.com "), QStringLiteral("tavri.password.YWJjZEB4LmNvbQ==")},
        // 11 bytes: "=".
        {QStringLiteral("abcde@x.com"), QStringLiteral("tavri.password.YWJjZGVAeC5jb20=")},
        // URL-safe alphabet: bytes that give "+" and "/" in plain base64.
        {QStringLiteral("ÿ?>@x.com"), QStringLiteral("tavri.password.w78_PkB4LmNvbQ==")},
    };
    // In the last case ÿ? is the bytes C3 BF 3F; their final six bits are 63, written as "_"
    // instead of "/", giving "w78_".
    for (const auto &c : cases)
        EXPECT_EQ(credentialPasswordKey(c.address), c.key) << c.address.toStdString();
}

TEST(CredentialStore, WriteThenReadByAnyCasingAndSkipEmptyValues)
{
    // The store takes ownership through the unique_ptr; this raw pointer is kept to plant an entry
    // and is valid only while the store lives.
    auto *backend = new MemoryCredentialBackend;
    SecureCredentialStore store{std::unique_ptr<CredentialBackend>(backend), 500ms};
    EXPECT_TRUE(runTask(store.writePassword(QStringLiteral("  Ana@Example.com "), QStringLiteral(" p4ss "))));
    // Planted directly in the backend, so an entry with an empty password exists and must be left
    // out of the result.
    backend->entries.insert(credentialPasswordKey(QStringLiteral("vazio@x.com")), QString());

    const auto passwords = runTask(store.readPasswords(
        {QStringLiteral("ana@example.com"), QStringLiteral("ANA@example.com"), QStringLiteral("vazio@x.com"),
         QStringLiteral("nobody@x.com")}));
    // Both spellings collapse into one lower-case key. The address is trimmed but the password
    // keeps its blanks.
    EXPECT_EQ(passwords, (QMap<QString, QString>{{"ana@example.com", " p4ss "}}));

    runTask(store.deletePassword(QStringLiteral("ANA@EXAMPLE.COM")));
    runTask(store.deletePassword(QStringLiteral("never@x.com")));  // no entry: completes all the same
    EXPECT_TRUE(runTask(store.readPasswords({QStringLiteral("ana@example.com")})).isEmpty());
}

TEST(CredentialStore, AStoreThatNeverAnswersCostsOneLimitPerOperation)
{
    SecureCredentialStore store{std::make_unique<SilentCredentialBackend>(), 150ms};
    QElapsedTimer timer;

    timer.start();
    EXPECT_FALSE(runTask(store.writePassword(QStringLiteral("a@x.com"), QStringLiteral("pw"))));
    // Slightly under the 150 ms limit to tolerate timer rounding.
    EXPECT_GE(timer.elapsed(), 140);

    timer.restart();
    const auto passwords =
        runTask(store.readPasswords({QStringLiteral("a@x.com"), QStringLiteral("b@x.com"), QStringLiteral("c@x.com")}));
    EXPECT_TRUE(passwords.isEmpty());
    // Three addresses are read one after another, each using up its own limit: at least 420 ms,
    // where parallel reads would take about 150.
    EXPECT_GE(timer.elapsed(), 3 * 140);

    timer.restart();
    runTask(store.deletePassword(QStringLiteral("a@x.com")));
    EXPECT_GE(timer.elapsed(), 140);
}

TEST(CredentialStore, StoreOutlivedByItsPendingOperation)
{
    // The store goes away while a read waits; the wait still ends safely.
    auto store = std::make_unique<SecureCredentialStore>(std::make_unique<SilentCredentialBackend>(), 100ms);
    // Created before the store is destroyed and waited for afterwards, so the task must not depend
    // on the store object.
    auto pending = store->readPasswords({QStringLiteral("a@x.com")});
    store.reset();
    EXPECT_TRUE(runTask(std::move(pending)).isEmpty());
}
