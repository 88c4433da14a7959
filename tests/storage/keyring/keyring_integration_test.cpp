// SecureCredentialStore against a real GNOME Keyring (Secret Service) in a
// private D-Bus session; run through scripts/with-test-keyring.sh.

#include "storage/secure_credential_store.h"
#include "support/run_task.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(KeyringIntegration, WriteReadDeleteThroughTheSecretService)
{
    SecureCredentialStore store(makeQtKeychainBackend(QStringLiteral("tavrimail-test")), 5000ms);
    const QString password = QStringLiteral("  s3nha com espaços é ü  ");
    ASSERT_TRUE(runTask(store.writePassword(QStringLiteral(" Ana@Example.COM "), password)));
    ASSERT_TRUE(runTask(store.writePassword(QStringLiteral("bia@x.com"), QStringLiteral("segunda"))));

    const auto read = runTask(store.readPasswords(
        {QStringLiteral("ana@example.com"), QStringLiteral("nobody@x.com"), QStringLiteral("BIA@x.com")}));
    EXPECT_EQ(read, (QMap<QString, QString>{{"ana@example.com", password}, {"bia@x.com", "segunda"}}));

    // An empty stored value counts as no password.
    ASSERT_TRUE(runTask(store.writePassword(QStringLiteral("bia@x.com"), QString())));
    EXPECT_FALSE(runTask(store.readPasswords({QStringLiteral("bia@x.com")})).contains("bia@x.com"));

    runTask(store.deletePassword(QStringLiteral("ANA@example.com")));
    runTask(store.deletePassword(QStringLiteral("never@x.com")));  // no entry: completes normally
    EXPECT_TRUE(runTask(store.readPasswords({QStringLiteral("ana@example.com")})).isEmpty());
}
