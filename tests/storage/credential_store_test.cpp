#include "support/fake_credential_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

TEST(FakeCredentialStore, KeepsPasswordsByAccountKey)
{
    FakeCredentialStore store;
    EXPECT_TRUE(runTask(store.writePassword(QStringLiteral(" Ana@X.com "), QStringLiteral("pw"))));
    const auto found = runTask(store.readPasswords({QStringLiteral("ana@x.com")}));
    EXPECT_EQ(found.value(QStringLiteral("ana@x.com")), QStringLiteral("pw"));
}
