// Remembered encodings are reused only for messages whose stored content is
// unchanged.

#include "storage/encoded_message_cache.h"
#include "storage/stored_message.h"
#include "storage_test_support.h"

#include <gtest/gtest.h>

TEST(EncodedMessageCache, ReusesOnlyUnchangedContent)
{
    EncodedMessageCache cache;
    const MailMessage original = sampleMessage(1);
    cache.beginRound();
    EXPECT_EQ(cache.encode(original), storedMessageJson(original));
    cache.endRound();

    // Every variant shares the original's raw source buffer but differs in
    // one stored field; each must be encoded afresh.
    QList<MailMessage> variants;
    variants.append(original.copyWith({.folder = QStringLiteral("Lixeira")}));
    variants.append(original.copyWith({.preview = QStringLiteral("outra")}));
    variants.append(original.copyWith({.body = QStringLiteral("outro corpo")}));
    MailMessage read = original;
    read.unread = !original.unread;
    variants.append(read);
    MailMessage named = original;
    named.attachmentNames = {QStringLiteral("a.pdf")};
    variants.append(named);
    MailMessage renamed = original;
    renamed.subject = QStringLiteral("novo assunto");
    variants.append(renamed);

    for (int round = 0; round < 2; ++round) {
        cache.beginRound();
        EXPECT_EQ(cache.encode(original), storedMessageJson(original));
        for (const MailMessage &variant : variants) {
            ASSERT_EQ(variant.rawBody.constData(), original.rawBody.constData());
            EXPECT_EQ(cache.encode(variant), storedMessageJson(variant));
        }
        cache.endRound();
    }

    // Many messages with one shared (empty) source stay correct.
    cache.beginRound();
    for (int uid = 1; uid <= 100; ++uid) {
        MailMessage m;
        m.uid = uid;
        EXPECT_EQ(cache.encode(m), storedMessageJson(m));
    }
    cache.endRound();
}
