// Handing back the memory of a message cache text while it is parsed: the
// records must come out the same, and only a buffer nobody else holds may be
// touched.

#include "text/consumed_input.h"
#include "storage/saved_state_codec.h"
#include "storage/stored_message_reader.h"
#include "storage_test_support.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr qsizetype megabyte = 1024 * 1024;

// About `megabytes` of cache text over two accounts, with awkward content in
// every message so that escapes and non-ASCII text cross the page edges.
AccountMessageLists largeCache(int megabytes)
{
    AccountMessageLists lists;
    const QString filler = QStringLiteral("Linha com \"aspas\", barra \\ e acentuação — ok.\r\n").repeated(600);
    qsizetype bytes = 0;
    for (qint64 uid = 1; bytes < megabytes * megabyte; ++uid) {
        MailMessage m = sampleMessage(uid, uid % 3 ? QStringLiteral("Entrada") : QStringLiteral("Spam"));
        m.rawBody = m.rawBody.toString() + filler + QString::number(uid);
        bytes += m.rawBody.toString().toUtf8().size();
        lists[uid % 2 ? QStringLiteral("ana@x.com") : QStringLiteral("bia@x.com")].append(m);
    }
    return lists;
}

qsizetype zeroBytes(const QByteArray &bytes)
{
    return bytes.count('\0');
}

} // namespace

TEST(ConsumedInput, ParsingWithReleaseGivesTheSameRecords)
{
    const AccountMessageLists lists = largeCache(20);
    const QByteArray encoded = encodeAccountMessageCache(lists);
    ASSERT_GT(encoded.size(), 20 * megabyte);
    ASSERT_EQ(zeroBytes(encoded), 0);

    const auto fromPlain = readAccountMessageCache(encoded);
    ASSERT_TRUE(fromPlain.has_value());

    QByteArray own(encoded.constData(), encoded.size());  // a buffer of its own
    ConsumedInputReleaser releaser(own);
    const auto fromReleased = readAccountMessageCache(own, &releaser);
    ASSERT_TRUE(fromReleased.has_value());

    // The releaser did hand pages back (they read as zeros now)...
    EXPECT_GT(zeroBytes(own), 8 * megabyte);
    // ...and still every record is what the parse without release gives.
    ASSERT_EQ(fromReleased->keys(), lists.keys());
    for (const QString &account : lists.keys()) {
        const QList<MailMessage> &expected = lists[account];
        ASSERT_EQ((*fromReleased)[account].size(), expected.size()) << account.toStdString();
        ASSERT_EQ((*fromPlain)[account].size(), expected.size()) << account.toStdString();
        for (qsizetype i = 0; i < expected.size(); ++i) {
            expectSameStoredFields((*fromReleased)[account][i], (*fromPlain)[account][i]);
            if (HasFailure())
                return;
        }
    }
}

TEST(ConsumedInput, ReleasesWholePagesBehindThePositionOnly)
{
    QByteArray buffer(40 * megabyte, 'x');
    ConsumedInputReleaser releaser(buffer);
    const char *begin = buffer.constData();

    releaser.releaseBefore(begin + 4 * megabyte);  // less than a step: kept
    EXPECT_EQ(zeroBytes(buffer), 0);

    const qsizetype position = 9 * megabyte + 123;
    releaser.releaseBefore(begin + position);
    const qsizetype zeros = zeroBytes(buffer);
    EXPECT_GT(zeros, 8 * megabyte);
    // One run of whole pages: from the first page edge inside the buffer to
    // the last page edge before the position.
    const qsizetype page = ::sysconf(_SC_PAGESIZE);
    const qsizetype firstZero = buffer.indexOf('\0');
    const qsizetype lastZero = buffer.lastIndexOf('\0');
    EXPECT_LT(firstZero, page);
    EXPECT_EQ((quintptr(begin) + firstZero) % page, 0u);
    EXPECT_LT(lastZero, position);
    EXPECT_EQ((quintptr(begin) + lastZero + 1) % page, 0u);
    EXPECT_EQ(zeros, lastZero - firstZero + 1);

    // A position past the end is refused.
    releaser.releaseBefore(begin + buffer.size() + 4096 * 1024);
    EXPECT_EQ(zeroBytes(buffer), zeros);
    // And up to the very end, the last partial page stays.
    releaser.releaseBefore(begin + buffer.size());
    EXPECT_GT(zeroBytes(buffer), 32 * megabyte);
}

TEST(ConsumedInput, SharedAndSmallBuffersAreLeftAlone)
{
    {
        const QByteArray original(40 * megabyte, 'y');
        QByteArray shared = original;  // another holder reads the same bytes
        ConsumedInputReleaser releaser(shared);
        releaser.releaseBefore(shared.constData() + 30 * megabyte);
        EXPECT_EQ(zeroBytes(original), 0);
        EXPECT_EQ(original.constData(), shared.constData());
    }
    {
        QByteArray small(15 * megabyte, 'z');
        ConsumedInputReleaser releaser(small);
        releaser.releaseBefore(small.constData() + small.size());
        EXPECT_EQ(zeroBytes(small), 0);
    }
    {
        // A buffer over memory it does not own.
        static const QByteArray storage(40 * megabyte, 'w');
        const QByteArray raw = QByteArray::fromRawData(storage.constData(), storage.size());
        ConsumedInputReleaser releaser(raw);
        releaser.releaseBefore(raw.constData() + 30 * megabyte);
        EXPECT_EQ(zeroBytes(storage), 0);
    }
}
