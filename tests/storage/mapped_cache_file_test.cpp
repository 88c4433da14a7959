// The cache file mapped into memory for a restore: it must give exactly what
// reading it gives, fall back to reading where it cannot map, and hand the
// pages behind the parser back.

#include "storage/cache_file.h"
#include "storage/saved_state_codec.h"
#include "storage/stored_message_reader.h"
#include "storage_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The tests map a cache file under a temporary directory and compare the mapped bytes with the
// buffer that was written or with what readCacheFile returns. A mapped outcome owns a mapping
// object: releaseBefore drops pages from its front, while bytes() still covers the whole file.
// Memory use is measured through /proc/self/statm, so the numbers depend on Linux. The last test
// joins the parts: the parser reports its position through a callback, and the callback releases
// what lies behind it.
constexpr qint64 megabyte = 1024 * 1024;

// The directory must already exist, since QFile creates the file but not its parents. A failed
// ASSERT leaves only this helper; the calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Resident memory of this process, file pages included.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field of statm counts resident pages, so it is multiplied by the page size: 2560
    // pages of 4096 bytes are 10 MiB. An unreadable or short file gives -1.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

TEST(MappedCacheFile, GivesWhatTheReadGives)
{
    // Text that ends off a page edge and spans several filling chunks.
    const QByteArray word("acentua\xc3\xa7\xc3\xa3o ");
    // The word is 13 bytes, so 725937 copies plus 17 bytes around them make 9437198 bytes, 14 past
    // a 4 KiB page edge. The closing x is not valid JSON, which does not matter because only bytes
    // are compared here.
    const QByteArray longText = "{\"a@x.com\":[\"" + word.repeated(9 * megabyte / word.size()) + "\"]}x";
    struct Case {
        const char *name;
        std::optional<QByteArray> content;  // absent: no file
        bool cacheFileIsADirectory = false;
        bool blankDirectory = false;
        int minimumProgress = 0;
    };
    const Case cases[] = {
        {"no file", std::nullopt},
        {"empty file", QByteArray()},
        {"small file", QByteArray("{\"a@x.com\":[]}")},
        {"several chunks", longText, false, false, 3},
        {"not a regular file", std::nullopt, true},
        {"blank directory", std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        // The file is written under the plain path but asked for with blanks around it, so content
        // comes back only if both functions trim the directory.
        const QString directory = c.blankDirectory ? QStringLiteral("  ") : QStringLiteral(" ") + root.path() + " ";
        if (c.content)
            writeFile(accountMessageCacheFile(root.path()), *c.content);
        // Something exists at the cache file's path, but it is a directory, which differs from the
        // missing file of the first case.
        if (c.cacheFileIsADirectory) {
            ASSERT_TRUE(QDir().mkpath(accountMessageCacheFile(root.path())));
        }

        int progress = 0;
        const cachefile::ReadOutcome mapped = cachefile::mapCacheFile(directory, [&progress] { ++progress; });
        const cachefile::ReadOutcome read = cachefile::readCacheFile(directory, cachefile::Utf8Check::byParser);

        EXPECT_EQ(int(mapped.kind), int(read.kind));
        // Only the presence of an error is compared; its wording may differ between mapping and
        // reading.
        EXPECT_EQ(mapped.error.isEmpty(), read.error.isEmpty());
        EXPECT_TRUE(mapped.bytes() == read.bytes());
        EXPECT_GE(progress, c.minimumProgress);
        // Whatever has content is mapped, not read.
        EXPECT_EQ(mapped.mapped != nullptr, c.content && !c.content->isEmpty());
        if (c.content && !c.content->isEmpty()) {
            EXPECT_EQ(mapped.bytes().size(), c.content->size());
            EXPECT_TRUE(mapped.bytes() == *c.content);
        }
    }
}

TEST(MappedCacheFile, ReleasedPagesLeaveTheProcessAndReadBackUnchanged)
{
    QTemporaryDir root;
    QByteArray content(40 * megabyte, 'x');
    // The stride is just under 4096, so every 4 KiB page gets at least one letter, at a shifting
    // place. Index 4093, for instance, holds 'l', as 4093 % 26 is 11.
    for (qint64 i = 0; i < content.size(); i += 4093)
        content[i] = char('a' + i % 26);
    writeFile(accountMessageCacheFile(root.path()), content);
    const cachefile::ReadOutcome outcome = cachefile::mapCacheFile(root.path());
    ASSERT_TRUE(outcome.mapped);
    const char *begin = outcome.mapped->bytes().data();

    const qint64 filled = residentBytes();
    // Resident memory may fall by less than 1 MiB here, a margin for unrelated changes in the
    // process.
    outcome.mapped->releaseBefore(begin + 4 * megabyte);  // less than a step: kept
    EXPECT_GT(residentBytes(), filled - megabyte);

    // The position is off a page edge, and the check asks for 28 of the 30 MiB, leaving room for
    // rounding and other memory use.
    outcome.mapped->releaseBefore(begin + 30 * megabyte + 123);
    EXPECT_LT(residentBytes(), filled - 28 * megabyte);
    outcome.mapped->releaseBefore(begin + content.size() + 8 * megabyte);  // past the end: refused

    // Pages touched after all come back from the file.
    EXPECT_TRUE(outcome.mapped->bytes() == content);
}

TEST(MappedCacheFile, ParsingWithReleaseGivesTheSameRecords)
{
    AccountMessageLists lists;
    const QString filler = QStringLiteral("Linha com \"aspas\", barra \\ e acentuação — ok.\r\n").repeated(600);
    qint64 bytes = 0;
    // Odd uids go to ana and even ones to bia, so both lists grow while the bodies add up to 20
    // MiB.
    for (qint64 uid = 1; bytes < 20 * megabyte; ++uid) {
        MailMessage m = sampleMessage(uid, QStringLiteral("Entrada"));
        m.rawBody += filler + QString::number(uid);
        bytes += m.rawBody.size();
        lists[uid % 2 ? QStringLiteral("ana@x.com") : QStringLiteral("bia@x.com")].append(m);
    }
    const QByteArray encoded = encodeAccountMessageCache(lists);
    QTemporaryDir root;
    writeFile(accountMessageCacheFile(root.path()), encoded);
    const cachefile::ReadOutcome outcome = cachefile::mapCacheFile(root.path());
    ASSERT_TRUE(outcome.mapped);

    int released = 0;
    const auto fromMapped = readAccountMessageCache(outcome.mapped->bytes(), [&](const char *position) {
        ++released;
        outcome.mapped->releaseBefore(position);
    });
    const auto fromMemory = readAccountMessageCache(encoded);
    ASSERT_TRUE(fromMapped && fromMemory);
    // Without this check the comparison below would also pass if the parser had never called back
    // and nothing had been released.
    EXPECT_GT(released, 0);
    ASSERT_EQ(fromMapped->keys(), lists.keys());
    for (const QString &account : lists.keys()) {
        ASSERT_EQ((*fromMapped)[account].size(), (*fromMemory)[account].size());
        for (qsizetype i = 0; i < (*fromMemory)[account].size(); ++i) {
            expectSameStoredFields((*fromMapped)[account][i], (*fromMemory)[account][i]);
            // Stops at the first differing record instead of reporting thousands.
            if (HasFailure())
                return;
        }
    }
}
