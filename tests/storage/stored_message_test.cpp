// The stored message map, the list encoding and the two readers.

#include "storage/stored_message.h"
#include "storage_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "text/json_text.h"

#include <gtest/gtest.h>

namespace {

// A parse error is recorded with the first 200 bytes of the text, but the test goes on with an
// empty object.
QJsonObject parsedObject(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.left(200).toStdString();
    return document.object();
}

} // namespace

TEST(StoredMessageFormat, MapHasTheThirteenKeysInStoredOrder)
{
    const MailMessage message = sampleMessage(42);
    QStringList keys;
    for (const StoredField &field : toMap(message))
        keys.append(field.key);
    const QStringList expected = {"folder", "mailbox", "uid", "sender", "senderEmail", "subject", "preview",
                                  "body", "rawBody", "attachmentNames", "time", "receivedAt", "unread"};
    EXPECT_EQ(keys, expected);

    // The JSON text keeps the same order, and htmlBody is never written.
    MailMessage withHtml = message;
    withHtml.htmlBody = QStringLiteral("<p>html</p>");
    const QByteArray json = storedMessageJson(withHtml);
    // Starting at -1 lets the first key match at any offset. A missing key also gives -1, so the
    // same check catches both absence and wrong order.
    qsizetype last = -1;
    for (const QString &key : expected) {
        // The quotes and colon are part of the search, so "sender" can't match inside
        // "senderEmail".
        const qsizetype at = json.indexOf("\"" + key.toUtf8() + "\":");
        ASSERT_GT(at, last) << key.toStdString();
        last = at;
    }
    EXPECT_FALSE(json.contains("htmlBody"));
}

TEST(StoredMessageFormat, JsonTextIsByteForByteTheStoredForm)
{
    // Caches written by earlier versions are read back and compared as
    // text: the encoding must not drift, not even in spacing or key order.
    MailMessage message;
    message.folder = QStringLiteral("Entrada");
    message.mailbox = QStringLiteral("INBOX");
    // This is 2^53 - 1, the top of the range in which a double holds every integer exactly; its
    // digits must come out in full, without an exponent.
    message.uid = 9007199254740991;
    message.sender = QStringLiteral("Ana");
    message.senderEmail = QStringLiteral("ana@example.com");
    message.subject = QStringLiteral("Olá \"x\"");
    message.preview = QStringLiteral("p");
    message.body = QStringLiteral("a\nb");
    message.htmlBody = QStringLiteral("<p>never written</p>");
    message.rawBody = QStringLiteral("From: Ana");
    message.attachmentNames = {QStringLiteral("a.pdf"), QStringLiteral("b c.txt")};
    message.time = QStringLiteral("07/03");
    message.receivedAt = QStringLiteral("2024-03-07T09:15:00.000Z");
    message.unread = true;
    // The accented letter appears as its two UTF-8 bytes, while the quotes and the newline appear
    // as backslash escapes.
    const QByteArray expected =
        "{\"folder\":\"Entrada\",\"mailbox\":\"INBOX\",\"uid\":9007199254740991,\"sender\":\"Ana\","
        "\"senderEmail\":\"ana@example.com\",\"subject\":\"Ol\xc3\xa1 \\\"x\\\"\",\"preview\":\"p\","
        "\"body\":\"a\\nb\",\"rawBody\":\"From: Ana\",\"attachmentNames\":[\"a.pdf\",\"b c.txt\"],"
        "\"time\":\"07/03\",\"receivedAt\":\"2024-03-07T09:15:00.000Z\",\"unread\":true}";
    EXPECT_EQ(storedMessageJson(message).toStdString(), expected.toStdString());
    // A list is the single-message texts joined by bare commas inside brackets, with no whitespace
    // added.
    EXPECT_EQ(listToJsonUtf8({message, message}).toStdString(), ("[" + expected + "," + expected + "]").toStdString());
}

TEST(StoredMessageFormat, JsonValuesMatchTheMapAndKeepNonAsciiUnescaped)
{
    MailMessage message = sampleMessage(7);
    message.attachmentNames = {QStringLiteral("relatório.pdf"), QStringLiteral("a\"b.txt")};
    // Control characters, a character outside the BMP and an unpaired surrogate.
    message.body = QStringLiteral("tab\there \x01 quote\" back\\slash 😀 ") + QChar(0xD800) + QStringLiteral(" end");
    const QByteArray json = storedMessageJson(message);

    EXPECT_TRUE(json.contains("relatório.pdf")) << "non-ASCII must be written as itself";
    EXPECT_TRUE(json.contains("😀"));
    // Qt's parser reads the text independently of the writer, so an escaping mistake can't hide
    // behind a matching mistake in the reader.
    const QJsonObject object = parsedObject(json);
    for (const StoredField &field : toMap(message))
        EXPECT_EQ(object.value(field.key), field.value) << field.key.toStdString();
    // The loop above looks up known keys only; the count catches an extra one.
    EXPECT_EQ(object.size(), 13);
}

// Readable text that fits in Latin-1 is held in one byte per character; it
// must be written as the same JSON as the text itself, and come back held
// the same way. Text with any character beyond Latin-1 stays UTF-16. (The
// texts are clean, so the restore keeps them as they are.)
TEST(StoredMessageFormat, BodiesKeepTheirTextAndTheirFormThroughTheCache)
{
    // The first text goes up to ÿ, U+00FF, the last Latin-1 character. In the second, € is U+20AC
    // and already too large, and in the third the emoji needs a surrogate pair.
    const struct {
        QString body;
        bool packed;
    } cases[] = {
        {QStringLiteral("Reunião às 9h: orçamento \"final\" (ÿ, ß) fim"), true},
        {QStringLiteral("Custa 10 € \u2014 até sexta"), false},
        {QStringLiteral("Olá 😀"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        MailMessage message = sampleMessage(4);
        message.body = c.body;
        EXPECT_EQ(message.body.isPacked(), c.packed);
        QByteArray expectedBody;
        // The expected bytes are encoded from the plain QString, so the message's own form, packed
        // or not, must not change the output.
        jsontext::appendString(expectedBody, c.body);
        EXPECT_TRUE(storedMessageJson(message).contains("\"body\":" + expectedBody));
        const QList<MailMessage> back = listFromJsonUtf8(listToJsonUtf8({message}));
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back[0].body, c.body);
        EXPECT_EQ(back[0].body.isPacked(), c.packed);
    }
}

TEST(StoredMessageFormat, ListRoundTripKeepsEveryFieldButHtml)
{
    QList<MailMessage> messages = {sampleMessage(3), sampleMessage(2, QStringLiteral("Arquivo")), sampleMessage(1)};
    messages[1].htmlBody = QStringLiteral("<b>dropped</b>");
    // As a double this would round to 9007199254740992, so the test passes only if the uid stays
    // an integer in both directions.
    messages[2].uid = 9007199254740993;  // beyond a double's exact range

    const QList<MailMessage> back = listFromJson(listToJson(messages));
    ASSERT_EQ(back.size(), messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        expectSameStoredFields(back[i], messages[i]);
        EXPECT_TRUE(back[i].htmlBody.isEmpty());
    }
}

TEST(StoredMessageFormat, ListFromJsonGivesNothingForUnreadableInput)
{
    // A valid message for the cases that break something around it, so the result can't be blamed
    // on its own fields.
    const QByteArray good = storedMessageJson(sampleMessage(1));
    // Rejection is all or nothing: one wrongly typed field empties the whole list, even next to a
    // good message. The control character case splits its literal because \x01b would be read as a
    // single escape. The deep nesting case opens 100000 arrays, which must end in an empty result
    // and not in exhausted stack.
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"empty", ""},
        {"not json", "hello"},
        {"truncated", "[" + good.left(good.size() / 2)},
        {"object at top", "{\"a\":[]}"},
        {"uid as string", "[{\"uid\":\"5\"}]"},
        {"uid with fraction", "[{\"uid\":5.5}]"},
        {"unread as string", "[{\"unread\":\"true\"}]"},
        {"body as number", "[{\"body\":12}]"},
        {"names as string", "[{\"attachmentNames\":\"a.pdf\"}]"},
        {"htmlBody as object", "[{\"htmlBody\":{}}]"},
        {"one bad among good", "[" + good + ",{\"uid\":[]}]"},
        {"trailing garbage", "[" + good + "]x"},
        {"trailing comma", "[" + good + ",]"},
        {"invalid utf-8", "[{\"body\":\"caf\xe9\"}]"},
        {"raw control char", "[{\"body\":\"a\x01" "b\"}]"},
        {"bad escape", "[{\"body\":\"\\q\"}]"},
        {"deep nesting", QByteArray(100000, '[') + QByteArray(100000, ']')},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(listFromJsonUtf8(c.text).isEmpty()) << c.name;
        // Converting to QString replaces invalid bytes with U+FFFD, which makes the "caf\xe9" case
        // readable text. The second condition excuses that case here, while the byte reader above
        // must still refuse it.
        EXPECT_TRUE(listFromJson(QString::fromUtf8(c.text)).isEmpty() || QByteArrayView(c.text).isValidUtf8() == false)
            << c.name;
    }
}

TEST(StoredMessageFormat, ListSkipsNonObjectsAndIgnoresUnknownKeysAndNulls)
{
    // Of the five entries only the last is an object. Entries of another kind are skipped, unlike
    // a wrongly typed field inside an object, which voids the list.
    const QByteArray json = "[1, \"x\", null, [], "
                            "{\"subject\":\"Oi\",\"uid\":12,\"future\":{\"nested\":[1,2,{}]},\"folder\":null,"
                            "\"attachmentNames\":[\"a.pdf\",3,null,\"b.png\"],\"rawBody\":\"\"}]";
    const QList<MailMessage> list = listFromJsonUtf8(json);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].subject, QStringLiteral("Oi"));
    EXPECT_EQ(list[0].uid, 12);
    EXPECT_EQ(list[0].folder, QStringLiteral("Entrada"));  // null takes the default
    // Names that aren't strings are dropped one by one, and the rest keep their order.
    EXPECT_EQ(list[0].attachmentNames, QStringList({"a.pdf", "b.png"}));
}

TEST(StoredMessageFormat, EscapesDecodeLikeStandardJson)
{
    // The fast reader and QJsonDocument must agree on every escape form.
    const QByteArray json = R"([{"body":"a\"b\\c\/d\b\f\n\r\t \u00e9\u0041 \ud83d\ude00 \u2028 end ção 😀 €","rawBody":"x"}])";
    const QJsonArray reference = QJsonDocument::fromJson(json).array();
    const QString expected = reference.at(0).toObject().value("body").toString();
    // Shows that the reference really parsed; otherwise the comparison below could match two
    // messages made of defaults.
    ASSERT_FALSE(expected.isEmpty());
    // fromMap and the list reader read the same map.
    const auto viaObject = fromMap(reference.at(0).toObject());
    const QList<MailMessage> viaList = listFromJsonUtf8(json);
    ASSERT_TRUE(viaObject.has_value());
    ASSERT_EQ(viaList.size(), 1);
    // Fields absent from the input are compared too, so both readers must also fill in the same
    // defaults.
    expectSameStoredFields(*viaObject, viaList[0]);
}

TEST(StoredMessageFormat, FromMapRejectsWrongTypesLikeTheListReader)
{
    // Near misses count as wrong types: a number in quotes isn't a uid, and 1 isn't true.
    const char *maps[] = {
        R"({"uid":"1"})", R"({"unread":1})", R"({"sender":false})", R"({"attachmentNames":{}})",
        R"({"receivedAt":[]})",
    };
    for (const char *map : maps) {
        const QJsonObject object = QJsonDocument::fromJson(map).object();
        // fromMap reports rejection as an empty optional, the list reader as an empty list; both
        // must refuse the same maps.
        EXPECT_FALSE(fromMap(object).has_value()) << map;
        EXPECT_TRUE(listFromJsonUtf8(QByteArray("[") + map + "]").isEmpty()) << map;
    }
}

TEST(StoredMessageFormat, ServerKeyIsTrimmedLowerMailboxAndUid)
{
    MailMessage m;
    m.mailbox = QStringLiteral("  INBOX ");
    m.uid = 7;
    // Outer spaces go and the case is folded, so "  INBOX " and "inbox" share one key for the same
    // uid.
    EXPECT_EQ(mailMessageServerKey(m), QStringLiteral("inbox|7"));
    // The second overload takes the parts directly. Brackets and slash are kept, and the uid is
    // too large for 32 bits.
    EXPECT_EQ(mailMessageServerKey(QStringLiteral("[Gmail]/Spam"), 123456789012), QStringLiteral("[gmail]/spam|123456789012"));
}

TEST(StoredMessageFormat, HugeTextsSurviveTheRoundTrip)
{
    MailMessage m = sampleMessage(1);
    QString raw = QStringLiteral("Subject: grande\n\n");
    raw.reserve(16 << 20);
    // Whole lines are added until the text reaches at least 16777216 characters, so it may end
    // slightly above that.
    while (raw.size() < (16 << 20))
        raw += QStringLiteral("linha com \"aspas\", barra \\ e acentua\xe7\xe3o\n");
    // Cutting the final newline keeps the comparison independent of how a restore treats outer
    // whitespace.
    m.rawBody = raw.trimmed();
    // Each é takes two bytes in UTF-8, so these 1048576 characters become 2 MiB of JSON, and a
    // mix-up of bytes and characters would show in the size.
    m.body = QString(1 << 20, u'é');
    const QList<MailMessage> back = listFromJsonUtf8(listToJsonUtf8({m}));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].rawBody, m.rawBody);
    EXPECT_EQ(back[0].body.size(), m.body.size());
}
