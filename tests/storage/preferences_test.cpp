// The JSON preferences file behind QSettings.

#include "storage/preferences.h"
#include "storage_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Values go through openPreferences into a JSON file, which is then checked both as raw JSON and
// through a second openPreferences on the same path. The first store has to be synced and
// destroyed before the file is inspected. The other test starts from a file that does not parse
// and expects an empty, writable store, with the damaged file kept beside it under a longer name.
TEST(Preferences, ValuesSurviveReopeningAsJson)
{
    QTemporaryDir root;
    const QString path = root.path() + QStringLiteral("/cfg/preferences.json");
    // Quote, newline and backslash need JSON escapes and é takes two UTF-8 bytes, so a slip in
    // escaping or encoding changes the comparison.
    const QByteArray longText = QByteArray(100000, 'x') + "\"é\n\\";
    {
        auto prefs = openPreferences(path);
        prefs->setValue(QStringLiteral("tavri.text"), QStringLiteral("Olá \"mundo\"\n"));
        prefs->setValue(QStringLiteral("tavri.number"), 2);
        prefs->setValue(QStringLiteral("tavri.list"), QStringList({"a@x.com", "B@y.com"}));
        prefs->setValue(QStringLiteral("tavri.long"), longText);
        prefs->setValue(QStringLiteral("tavri.gone"), QStringLiteral("x"));
        prefs->remove(QStringLiteral("tavri.gone"));
        prefs->sync();
        EXPECT_EQ(prefs->status(), QSettings::NoError);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json.value("tavri.number").toInt(), 2);
    EXPECT_EQ(json.value("tavri.long").toString().toUtf8(), longText);
    EXPECT_FALSE(json.contains("tavri.gone"));

    // Only the permission bits are compared: the owner may read and write, nobody else may do
    // anything.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto again = openPreferences(path);
    EXPECT_EQ(again->value(QStringLiteral("tavri.text")).toString(), QStringLiteral("Olá \"mundo\"\n"));
    EXPECT_EQ(again->value(QStringLiteral("tavri.number")).toInt(), 2);
    EXPECT_EQ(again->value(QStringLiteral("tavri.list")).toStringList(), QStringList({"a@x.com", "B@y.com"}));
    // The value was set as a byte array yet comes back as text, and a missing key gives nullopt
    // rather than an empty string.
    EXPECT_EQ(preferenceString(*again, QStringLiteral("tavri.long")), QString::fromUtf8(longText));
    EXPECT_EQ(preferenceString(*again, QStringLiteral("tavri.absent")), std::nullopt);
}

TEST(Preferences, UnreadableFileIsKeptAsideAndAFreshStoreStarts)
{
    QTemporaryDir root;
    const QString path = root.path() + QStringLiteral("/preferences.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"tavri.configuredAccounts\": [\"a@x.com\"");  // cut short
    }
    auto prefs = openPreferences(path);
    EXPECT_FALSE(prefs->contains(QStringLiteral("tavri.configuredAccounts")));
    prefs->setValue(QStringLiteral("tavri.syncPeriod"), QStringLiteral("all"));
    prefs->sync();
    EXPECT_EQ(prefs->status(), QSettings::NoError);

    // The new store has saved under the original name by now, so the damaged bytes can survive
    // only under the suffixed name.
    const QStringList kept = QDir(root.path()).entryList({"preferences.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile old(root.path() + "/" + kept.first());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.readAll().startsWith("{\"tavri.configuredAccounts\""));
}
