// Remembered encodings are reused only for messages whose stored content is
// unchanged, and messages written to the cache file are remembered by their
// place in it.

#include "storage/encoded_message_cache.h"
#include "storage/stored_message.h"
#include "storage_test_support.h"
#include "support/full_disk_writer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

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
            ASSERT_EQ(variant.rawBody.identity(), original.rawBody.identity());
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

TEST(EncodedMessageCache, WrittenMessagesAreFoundWhereTheyLieInTheFile)
{
    // Each round writes the list into a new cache file; afterwards every
    // message is found in that file, whether it was encoded or copied from
    // the file before. A failed write leaves the last good file's places.
    QTemporaryDir root;
    QList<MailMessage> messages = {sampleMessage(1), sampleMessage(2), sampleMessage(3, QStringLiteral("Arquivo"))};
    bool full = false;
    const cachefile::PieceWriter writer = writerFailingWhenFull(full);
    const auto writeRound = [&](EncodedMessageCache &cache) {
        cache.beginRound();
        cachefile::CacheFileWriter out(root.path(), writer);
        out.append("[");
        for (qsizetype i = 0; i < messages.size(); ++i) {
            if (i > 0)
                out.append(",");
            cache.write(messages[i], out);
        }
        out.append("]");
        const bool written = out.commit().written;
        if (written)
            cache.commitWritten(out.written());
        else
            cache.discardWritten();
        return written;
    };
    const auto expectFoundInFile = [&](EncodedMessageCache &cache) {
        for (const MailMessage &m : messages) {
            const TextPiece piece = cache.piece(m);
            ASSERT_FALSE(piece.span.isNull()) << m.uid;
            QByteArray bytes(piece.span.length, Qt::Uninitialized);
            EXPECT_TRUE(piece.span.readInto(bytes.data())) << m.uid;
            EXPECT_EQ(bytes, storedMessageJson(m)) << m.uid;
        }
    };

    EncodedMessageCache cache;
    ASSERT_TRUE(writeRound(cache));
    expectFoundInFile(cache);
    cache.endRound();

    // The middle one changes and moves to the front: the others are copied
    // across to new places.
    messages.prepend(messages.takeAt(1).copyWith({.folder = QStringLiteral("Lixeira")}));
    messages.append(sampleMessage(4));
    ASSERT_TRUE(writeRound(cache));
    const QByteArray second = [&] {
        QFile file(accountMessageCacheFile(root.path()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_EQ(second, listToJsonUtf8(messages));
    expectFoundInFile(cache);
    cache.endRound();

    full = true;
    EXPECT_FALSE(writeRound(cache));
    // Nothing of the failed write is remembered; the messages still come
    // out right, from the file that was written.
    for (const MailMessage &m : messages) {
        EXPECT_TRUE(cache.piece(m).span.isNull());
        EXPECT_EQ(cache.encode(m), storedMessageJson(m));
    }
    cache.endRound();
}
