// The cache file: write through a private temporary file, bounded read,
// writability probe, and what failures leave behind.

#include "storage/cache_file.h"
#include "storage_test_support.h"
#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the cache file functions against real files, most of them in a fresh QTemporaryDir, and
// checks the outcome by looking at the disk directly. Nearly all calls go through runTask, which
// waits for the returned task; one test calls the synchronous cachefile::writeCacheFile instead,
// because that accepts a piece writer that can be made to fail. A CapturedDiagnostics covers the
// calls made after it is constructed, so its place in a test decides which calls are judged. An
// unopenable file reads as empty bytes here, so comparisons use non-empty texts.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it; a failed open ends this helper but not the calling
// test. The QFile destructor flushes and closes, so the bytes are on disk on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden entries are included so that a temporary file whose name starts with a dot would show up
// too. Subdirectories are not listed.
QStringList leftovers(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(CacheFile, WriteCreatesMissingDirectoriesAndAPrivateFile)
{
    QTemporaryDir root;
    const QString directory = root.path() + QStringLiteral("/a/b/c");
    // The dash and the ü take several bytes in UTF-8, so the round trip also covers text beyond
    // ASCII.
    const QByteArray text = "{\"ana@x.com\":[]} – ü";
    // Surrounding blanks are trimmed away.
    EXPECT_TRUE(runTask(writeAccountMessageCacheToDirectory(QStringLiteral("  ") + directory + QStringLiteral(" "), text)));

    const QString file = directory + QStringLiteral("/tavrimail-cache.json");
    EXPECT_EQ(readFile(file), text);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(leftovers(directory), QStringList({"tavrimail-cache.json"}));

    const auto back = runTask(readAccountMessageCacheFromDirectory(QStringLiteral(" ") + directory));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, text);
}

TEST(CacheFile, NoDirectoryMeansNoFileSystemAccess)
{
    // Covers all four calls below: a missing or blank directory, here three spaces trimmed to
    // nothing, is refused quietly and not reported as an error.
    CapturedDiagnostics diagnostics;
    EXPECT_FALSE(runTask(writeAccountMessageCacheToDirectory(std::nullopt, "x")));
    EXPECT_FALSE(runTask(writeAccountMessageCacheToDirectory(QStringLiteral("   "), "x")));
    EXPECT_FALSE(runTask(readAccountMessageCacheFromDirectory(std::nullopt)).has_value());
    EXPECT_FALSE(runTask(readAccountMessageCacheFromDirectory(QStringLiteral(" "))).has_value());
    EXPECT_TRUE(diagnostics.lines().isEmpty());
}

TEST(CacheFile, MissingFileIsAbsentWithoutDiagnostic)
{
    QTemporaryDir root;
    CapturedDiagnostics diagnostics;
    EXPECT_FALSE(runTask(readAccountMessageCacheFromDirectory(root.path())).has_value());
    // Here the directory itself is missing, which counts the same as a missing file.
    EXPECT_FALSE(runTask(readAccountMessageCacheFromDirectory(root.path() + "/gone")).has_value());
    EXPECT_TRUE(diagnostics.lines().isEmpty());
}

TEST(CacheFile, UndecodableFileIsAbsentWithDiagnostic)
{
    QTemporaryDir root;
    // In UTF-8 the byte E9 opens a three-byte sequence, but a plain quote follows it, so the text
    // cannot be decoded.
    writeFile(accountMessageCacheFile(root.path()), "{\"a\":\"caf\xe9\"}");
    CapturedDiagnostics diagnostics;
    EXPECT_FALSE(runTask(readAccountMessageCacheFromDirectory(root.path())).has_value());
    EXPECT_TRUE(diagnostics.anyStartsWith(QStringLiteral("Tavri cache read failed: ")));
}

TEST(CacheFile, ReadGivesUpAfterTheLimit)
{
    // A FIFO with no writer blocks the reader like a dead network drive.
    QTemporaryDir root;
    const QByteArray fifo = QFile::encodeName(accountMessageCacheFile(root.path()));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    CapturedDiagnostics diagnostics;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(runTask(readAccountMessageCacheFromDirectory(root.path(), std::chrono::milliseconds(200))).has_value());
    // Far above the 200 ms limit to allow for a busy machine, yet a read that ignored the limit
    // would hang here.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(diagnostics.anyStartsWith(QStringLiteral("Tavri cache read failed: ")));
    // Release the blocked reader thread.
    const int fd = ::open(fifo.constData(), O_WRONLY);
    // Opening the write end lets a reader waiting in open go on, and closing it gives that reader
    // end of file.
    if (fd >= 0)
        ::close(fd);
}

TEST(CacheFile, FailedWriteKeepsTheOldFileAndRemovesItsTemporaryFile)
{
    QTemporaryDir root;
    const QString file = accountMessageCacheFile(root.path());
    writeFile(file, "old text");

    // The disk fills up after the first piece.
    int calls = 0;
    // The counter is captured by reference so it lasts across calls: the first piece really
    // reaches the file, the second reports the error. The failure therefore strikes a half-written
    // temporary file.
    const cachefile::PieceWriter fullDisk = [&calls](int fd, QByteArrayView piece, QString &error) {
        if (++calls > 1) {
            error = QStringLiteral("No space left on device");
            return false;
        }
        // A short write counts as a failure as well.
        return ::write(fd, piece.data(), size_t(piece.size())) == piece.size();
    };
    const auto outcome = cachefile::writeCacheFile(root.path(), {"new ", "text"}, fullDisk);
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.error, QStringLiteral("No space left on device"));
    // The old text survives because the cache file is replaced only once every piece has been
    // written.
    EXPECT_EQ(readFile(file), "old text");
    EXPECT_EQ(leftovers(root.path()), QStringList({"tavrimail-cache.json"}));
}

TEST(CacheFile, WriteIntoAPathThatIsAFileFailsWithDiagnostic)
{
    QTemporaryDir root;
    writeFile(root.path() + "/plain", "x");
    CapturedDiagnostics diagnostics;
    // Two ways to fail: the directory path is itself a file, and a parent of it is a file, so the
    // directory cannot be created.
    EXPECT_FALSE(runTask(writeAccountMessageCacheToDirectory(root.path() + "/plain", "text")));
    EXPECT_FALSE(runTask(writeAccountMessageCacheToDirectory(root.path() + "/plain/below", "text")));
    EXPECT_TRUE(diagnostics.anyStartsWith(QStringLiteral("Tavri cache write failed: ")));
    EXPECT_EQ(readFile(root.path() + "/plain"), "x");
}

TEST(CacheFile, OverlappingWritesLeaveExactlyOneText)
{
    QTemporaryDir root;
    // 3 << 20 is 3145728 bytes of a single letter, so a mixture of the two texts would equal
    // neither.
    const QByteArray a(3 << 20, 'a');
    const QByteArray b(3 << 20, 'b');
    auto first = writeAccountMessageCacheToDirectory(root.path(), a);
    // Both tasks exist before either is waited for.
    auto second = writeAccountMessageCacheToDirectory(root.path(), b);
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    const QByteArray now = readFile(accountMessageCacheFile(root.path()));
    // Which write wins is left open; only a whole text is required.
    EXPECT_TRUE(now == a || now == b);
    EXPECT_EQ(leftovers(root.path()), QStringList({"tavrimail-cache.json"}));
}

TEST(CacheFile, ProbeLeavesNoFileBehind)
{
    QTemporaryDir root;
    const QString created = root.path() + QStringLiteral("/new/dir");
    EXPECT_TRUE(runTask(isCacheDirectoryWritable(QStringLiteral(" ") + created + QStringLiteral("  "))));
    // The probe creates the missing directories and leaves them in place; only its own test file
    // must be gone.
    EXPECT_TRUE(QDir(created).exists());
    EXPECT_TRUE(leftovers(created).isEmpty());

    // Constructed after the successful probe, so only the refusals below are captured.
    CapturedDiagnostics diagnostics;
    EXPECT_FALSE(runTask(isCacheDirectoryWritable(QStringLiteral("  "))));
    writeFile(root.path() + "/file", "x");
    EXPECT_FALSE(runTask(isCacheDirectoryWritable(root.path() + "/file")));
    EXPECT_TRUE(diagnostics.anyStartsWith(QStringLiteral("TAVRIMAIL cache directory validation failed: ")));
}

TEST(CacheFile, AccessHooks)
{
    // The path need not exist for saving to succeed.
    EXPECT_TRUE(runTask(saveCacheDirectoryAccess(QStringLiteral("/anything"))));
    // Restoring gives back the trimmed path, and nothing when the trimmed path is empty.
    EXPECT_EQ(runTask(restoreCacheDirectoryAccess(QStringLiteral("  /x/y "))), std::optional<QString>("/x/y"));
    EXPECT_EQ(runTask(restoreCacheDirectoryAccess(QStringLiteral("   "))), std::nullopt);
    EXPECT_EQ(runTask(restoreCacheDirectoryAccess(std::nullopt)), std::nullopt);
    EXPECT_EQ(accountMessageCacheFile(QStringLiteral("/d")), QStringLiteral("/d/tavrimail-cache.json"));
}

TEST(CacheFile, DirectoryThatVanishesBetweenSavesIsCreatedAgain)
{
    QTemporaryDir root;
    const QString directory = root.path() + QStringLiteral("/cache");
    EXPECT_TRUE(runTask(writeAccountMessageCacheToDirectory(directory, "one")));
    // Asserted, since the second write would prove nothing if the directory were still there.
    ASSERT_TRUE(QDir(directory).removeRecursively());
    EXPECT_TRUE(runTask(writeAccountMessageCacheToDirectory(directory, "two")));
    EXPECT_EQ(readFile(accountMessageCacheFile(directory)), "two");
}
