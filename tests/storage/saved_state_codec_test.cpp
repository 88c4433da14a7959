// Encoders and never-failing decoders of the saved-state values.

#include "storage/saved_state_codec.h"
#include "storage/stored_message.h"
#include "storage_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// Saved-state maps are encoded to JSON text and decoded again, and the decoders are also fed
// damaged text. Account keys come back trimmed and in lower case. Settings, markers and older
// passwords are decoded leniently, so a bad entry or field drops out alone, while a message of the
// wrong shape empties the whole message cache. The message decoder reports that case through a
// flag, since an empty result alone could also mean an empty cache.
TEST(SavedStateCodec, SettingsRoundTripWithFieldsInOrderAndKeysNormalised)
{
    AccountSettingsMap settings;
    settings.insert(QStringLiteral(" Ana@Example.COM "),
                    TavriAccountSettings{QStringLiteral("imap.x.com"), 143, QStringLiteral("smtp.x.com"), 587, false});
    settings.insert(QStringLiteral("bia@x.com"), TavriAccountSettings{});
    const QString json = encodeAccountSettings(settings);

    // The first occurrence of each name is compared, so all five positions belong to the first
    // account's entry.
    const qsizetype a = json.indexOf("incomingHost"), b = json.indexOf("incomingPort"), c = json.indexOf("smtpHost"),
                    d = json.indexOf("smtpPort"), e = json.indexOf("smtpUseSsl");
    EXPECT_TRUE(a < b && b < c && c < d && d < e) << json.toStdString();

    const AccountSettingsMap back = decodeAccountSettings(json);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back.value("ana@example.com"),
              (TavriAccountSettings{QStringLiteral("imap.x.com"), 143, QStringLiteral("smtp.x.com"), 587, false}));
    EXPECT_EQ(back.value("bia@x.com"), TavriAccountSettings{});
}

TEST(SavedStateCodec, SettingsDecoderFallsBack)
{
    const struct {
        const char *name;
        std::optional<QString> text;
        // How many accounts survive. In the last case the value 5 is dropped, while the empty
        // object still counts as an entry with default settings.
        int entries;
    } cases[] = {
        {"absent", std::nullopt, 0},
        {"blank", QStringLiteral("  "), 0},
        {"corrupt", QStringLiteral("{\"a@x.com\":{"), 0},
        {"array", QStringLiteral("[]"), 0},
        {"value not an object", QStringLiteral("{\"a@x.com\":5,\"b@x.com\":{}}"), 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeAccountSettings(c.text).size(), c.entries) << c.name;

    // Wrong-typed fields take their defaults.
    const AccountSettingsMap mixed = decodeAccountSettings(
        QStringLiteral(R"({"a@x.com":{"incomingHost":7,"incomingPort":"993","smtpPort":2525,"smtpUseSsl":"no"}})"));
    // One bad field does not spoil its neighbours: smtpPort keeps 2525 although the host is a
    // number and "no" is not a boolean.
    EXPECT_EQ(mixed.value("a@x.com"), (TavriAccountSettings{QString(), 993, QString(), 2525, true}));

    // Numbers no int holds (a damaged file) take the defaults too.
    const AccountSettingsMap huge = decodeAccountSettings(
        QStringLiteral(R"({"a@x.com":{"incomingPort":9.9e99,"smtpPort":-4294966709}})"));
    EXPECT_EQ(huge.value("a@x.com").incomingPort, TavriAccountSettings{}.incomingPort);
    // Cut down to 32 bits, -4294966709 would become 587, a believable port, so the range must be
    // checked before the conversion.
    EXPECT_EQ(huge.value("a@x.com").smtpPort, TavriAccountSettings{}.smtpPort);
}

TEST(SavedStateCodec, MarkersAreSortedAndBareUidsBecomeInboxMarkers)
{
    AccountMarkerSets markers;
    markers.insert(QStringLiteral("A@x.com"), {QStringLiteral("spam|3"), QStringLiteral("inbox|20"), QStringLiteral("inbox|100")});
    const QString json = encodeAccountUidSets(markers);
    // Markers sort as text, not by number: "inbox|100" comes before "inbox|20" because '1' is less
    // than '2'.
    EXPECT_EQ(json, QStringLiteral(R"({"a@x.com":["inbox|100","inbox|20","spam|3"]})"));

    const AccountMarkerSets back = decodeAccountUidSets(
        QStringLiteral(R"({" A@X.com ":[15," 42 ","INBOX|7 ","abc",null,{},"junk|9"],"b@x.com":"nope"})"));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.value("a@x.com"), (QSet<QString>{"inbox|15", "inbox|42", "inbox|7", "junk|9"}));
    EXPECT_TRUE(decodeAccountUidSets(QStringLiteral("not json")).isEmpty());
}

TEST(SavedStateCodec, OlderPasswordsKeepOnlyStrings)
{
    const AccountPasswords passwords =
        decodeAccountPasswords(QStringLiteral(R"({"Ana@x.com":" pw with blanks ","b@x.com":5})"));
    // The address is lowered but the password keeps its blanks, since they may be part of it.
    EXPECT_EQ(passwords, (AccountPasswords{{"ana@x.com", " pw with blanks "}}));
    EXPECT_TRUE(decodeAccountPasswords(std::nullopt).isEmpty());
}

TEST(SavedStateCodec, MessageCacheRoundTripAndAllOrNothing)
{
    AccountMessageLists lists;
    lists.insert(QStringLiteral("ana@x.com"), {sampleMessage(2), sampleMessage(1)});
    // An account with no messages must survive the round trip too, which is why two accounts are
    // expected back.
    lists.insert(QStringLiteral("bia@x.com"), {});
    const QByteArray json = encodeAccountMessageCache(lists);
    EXPECT_TRUE(QJsonDocument::fromJson(json).isObject());

    bool wellFormed = false;
    const AccountMessageLists back = decodeAccountMessageCacheUtf8(json, &wellFormed);
    EXPECT_TRUE(wellFormed);
    ASSERT_EQ(back.size(), 2);
    ASSERT_EQ(back.value("ana@x.com").size(), 2);
    expectSameStoredFields(back.value("ana@x.com")[1], sampleMessage(1));
    EXPECT_EQ(decodeAccountMessageCache(QString::fromUtf8(json)).size(), 2);

    // Non-array values are skipped; one wrong-typed message empties everything.
    const QByteArray skipped = R"({"a@x.com":{"x":1},"b@x.com":[1,{"uid":4,"rawBody":""}]})";
    const AccountMessageLists partial = decodeAccountMessageCacheUtf8(skipped);
    EXPECT_EQ(partial.keys(), QStringList({"b@x.com"}));
    const QByteArray poisoned = R"({"a@x.com":[{"uid":4}],"b@x.com":[{"uid":"4"}]})";
    EXPECT_TRUE(decodeAccountMessageCacheUtf8(poisoned, &wellFormed).isEmpty());
    EXPECT_FALSE(wellFormed);
}
