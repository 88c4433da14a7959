/*
 * Runs the attachment saving functions against real temporary directories and then looks at what
 * is on disk: names, contents and leftovers. The fixture gives each test a fresh directory, so a
 * listing from entriesOf() can be compared as a whole. A name is first made safe and then counted
 * up until it is free; the tests press on that path with taken names, links, hostile names,
 * failing writes and racing threads. Asynchronous functions are awaited through runTask(), with
 * catchingFileErrors() around those expected to fail.
 */
#include "attachment_test_support.h"

#include "attachments/attachment_file_error.h"
#include "attachments/attachment_files.h"
#include "attachments/safe_file_names.h"
#include "support/run_task.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class AttachmentFilesTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString dir() const { return temp.path(); }
    QString path(const QString &name) const { return QDir(temp.path()).filePath(name); }
};

// Compares canonical paths, so a link or ".." in either spelling does not matter. Both directories
// must exist, because canonicalPath() is empty for a missing one.
bool isInside(const QString &file, const QString &directory)
{
    return QFileInfo(file).absoluteDir().canonicalPath() == QDir(directory).canonicalPath();
}

} // namespace

TEST_F(AttachmentFilesTest, UniqueNameCountsUpBeforeTheExtension)
{
    struct Case {
        const char *label;
        QString name;
        QStringList existing;
        QString expected;
    };
    // The number goes before the last dot only: "data.tar.gz" is split into "data.tar" and ".gz"
    // and becomes "data.tar-1.gz". Cleaning comes before the search, so "../con.txt" is looked up
    // as "_con.txt", found taken, and ends as "_con-1.txt".
    const QList<Case> cases = {
        {"free name", "report.pdf", {}, "report.pdf"},
        {"taken once", "report.pdf", {"report.pdf"}, "report-1.pdf"},
        {"taken twice", "report.pdf", {"report.pdf", "report-1.pdf"}, "report-2.pdf"},
        {"no extension", "notes", {"notes"}, "notes-1"},
        {"two dots", "data.tar.gz", {"data.tar.gz"}, "data.tar-1.gz"},
        {"unsafe name is cleaned first", "../con.txt", {"_con.txt"}, "_con-1.txt"},
        {"a directory takes the name too", "pasta", {"pasta/"}, "pasta-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir directory;
        for (const QString &entry : c.existing) {
            // A trailing slash in the table asks for a directory; it is chopped off to get the
            // name to create.
            if (entry.endsWith('/')) QDir(directory.path()).mkdir(entry.chopped(1));
            else writeFile(QDir(directory.path()).filePath(entry), "x");
        }
        EXPECT_EQ(uniqueAttachmentFileName(directory.path(), c.name), c.expected);
    }
}

TEST_F(AttachmentFilesTest, DanglingLinkCountsAsTaken)
{
    // A test that follows links would call this name free, since the link's target does not exist,
    // and a write through it could then create the target outside the directory.
    ASSERT_EQ(::symlink("/nonexistent/elsewhere", QFile::encodeName(path("report.pdf")).constData()), 0);
    EXPECT_EQ(uniqueAttachmentFileName(dir(), "report.pdf"), "report-1.pdf");
    const QString written = writeAttachmentFileBlocking(dir(), attachmentNamed("report.pdf"));
    EXPECT_EQ(QFileInfo(written).fileName(), "report-1.pdf");
    EXPECT_FALSE(QFileInfo::exists("/nonexistent/elsewhere"));
}

TEST_F(AttachmentFilesTest, FailingExistenceTestPropagates)
{
    // A directory that is a link to itself cannot be looked into (ELOOP).
    ASSERT_EQ(::symlink("loop", QFile::encodeName(path("loop")).constData()), 0);
    // An existence test that fails is not the same as a free name: the error must come out instead
    // of a name that nobody could check.
    EXPECT_THROW(uniqueAttachmentFileName(path("loop"), "a.txt"), AttachmentFileError);
}

TEST_F(AttachmentFilesTest, SavingTwiceKeepsBothFiles)
{
    const QString first = writeAttachmentFileBlocking(dir(), attachmentNamed("report.pdf", "first"));
    const QString second = writeAttachmentFileBlocking(dir(), attachmentNamed("report.pdf", "second"));
    EXPECT_EQ(first, path("report.pdf"));
    EXPECT_EQ(second, path("report-1.pdf"));
    EXPECT_EQ(fileContents(first), "first");
    EXPECT_EQ(fileContents(second), "second");
    // entriesOf() sorts by name, and "-" comes before "." in character order, so the numbered file
    // is listed first.
    EXPECT_EQ(entriesOf(dir()), QStringList({"report-1.pdf", "report.pdf"}));
}

TEST_F(AttachmentFilesTest, CreatesMissingDirectoriesAndWritesEmptyFiles)
{
    const QString nested = path("a/b/c");
    // The empty bytes are passed explicitly, because attachmentNamed() otherwise fills in some
    // text.
    const QString written = writeAttachmentFileBlocking(nested, attachmentNamed("vazio.txt", QByteArray()));
    EXPECT_EQ(written, QDir(nested).filePath("vazio.txt"));
    EXPECT_TRUE(QFileInfo(written).isFile());
    EXPECT_EQ(QFileInfo(written).size(), 0);
}

TEST_F(AttachmentFilesTest, HostileNamesLandInsideTheDirectoryWithoutOverwriting)
{
    const QString target = path("downloads");
    QDir().mkpath(target);
    // Files the hostile names aim at; none may change.
    writeFile(path("victim.txt"), "keep");
    writeFile(QDir(target).filePath("existing.txt"), "keep");

    // "existing.txt" is listed twice to force two numbers in a row. The last two names are 170
    // characters but 510 bytes in UTF-8, beyond the usual limit of 255 bytes for a name, so
    // shortening must count bytes; the repeat checks that the number still fits after it.
    const QStringList hostile = {
        "../victim.txt", "..\\victim.txt", "/etc/passwd", "existing.txt", "existing.txt", "..", ".", "",
        QString::fromUtf8("fatura\u202Efdp.exe"), "CON", "nul.txt", "COM1.log", QString(300, 'x') + ".pdf",
        ":*?\"<>|", "a\x01\x02.txt", "=?utf-8?q?..=2Fvictim.txt?=", "=?utf-8?q?con.txt?=",
        QString(170, QChar(0x6587)) + ".pdf", QString(170, QChar(0x6587)) + ".pdf",
    };
    QSet<QString> written;
    for (int i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i].toStdString());
        const QByteArray bytes = "payload " + QByteArray::number(i);
        const QString file = writeAttachmentFileBlocking(target, attachmentNamed(hostile[i], bytes));
        EXPECT_TRUE(isInside(file, target)) << file.toStdString();
        EXPECT_EQ(fileContents(file), bytes);
        const QString name = QFileInfo(file).fileName();
        const QString safe = safeAttachmentFileName(hostile[i]);
        // Drops the extension to know what a numbered name starts with: "existing.txt" gives
        // "existing", which accepts "existing-1.txt". A dot at position 0 does not count as the
        // start of an extension.
        const QString safeStem = safe.left(safe.lastIndexOf('.') > 0 ? safe.lastIndexOf('.') : safe.size());
        EXPECT_TRUE(name == safe || name.startsWith(safeStem + "-")) << name.toStdString();
        EXPECT_FALSE(written.contains(file));
        written.insert(file);
    }
    EXPECT_EQ(fileContents(path("victim.txt")), "keep");
    EXPECT_EQ(fileContents(QDir(target).filePath("existing.txt")), "keep");
    // The parent directory is listed too, so a file that escaped through ".." under any other name
    // would show up here.
    EXPECT_EQ(entriesOf(dir()), QStringList({"downloads", "victim.txt"}));
    // One file for each of the 19 names, plus the "existing.txt" that was there before: a smaller
    // number would mean that two saves shared a file.
    EXPECT_EQ(entriesOf(target).size(), hostile.size() + 1);
    for (const QString &entry : entriesOf(target)) EXPECT_FALSE(entry.endsWith(".part")) << entry.toStdString();
}

TEST_F(AttachmentFilesTest, DirectoryThatCannotBeCreatedFailsWithItsPath)
{
    // A plain file used as a parent directory makes the creation fail even for root, whom missing
    // permissions would not stop.
    writeFile(path("plain-file"), "x");
    const QString impossible = path("plain-file/downloads");
    try {
        writeAttachmentFileBlocking(impossible, attachmentNamed("a.txt"));
        FAIL() << "the write should have failed";
    } catch (const AttachmentFileError &error) {
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(impossible))) << error.what();
    }
    EXPECT_EQ(entriesOf(dir()), QStringList({"plain-file"}));
}

TEST_F(AttachmentFilesTest, WriteFailingHalfWayLeavesNeitherTargetNorPart)
{
    writeFile(path("existing.bin"), "keep");
    {
        // The content is 65536 bytes against a limit of 4096, so the failure comes after writing
        // has begun and there is a partial file to clean up.
        FileSizeLimit limit(4096);
        EXPECT_THROW(writeAttachmentFileBlocking(dir(), attachmentNamed("big.bin", QByteArray(64 * 1024, 'z'))),
                     AttachmentFileError);
    }
    EXPECT_EQ(entriesOf(dir()), QStringList({"existing.bin"}));
}

TEST_F(AttachmentFilesTest, RacingSavesOfOneNameNeverShareOrOverwriteAFile)
{
    writeFile(path("report.pdf"), "original");
    constexpr int writers = 12;
    constexpr int rounds = 4;
    // All 48 elements exist before the threads start, and each thread writes only its own slots:
    // writer 2 in round 3 uses 2 * 4 + 3 = 11. The list must not grow or be copied while they run.
    QStringList results(writers * rounds);
    std::latch start(writers);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            // Holds every thread until all twelve have arrived, so that their first saves really
            // compete for the same name.
            start.arrive_and_wait();
            for (int r = 0; r < rounds; ++r) {
                const QByteArray bytes = QByteArray("writer ") + QByteArray::number(w) + " round " + QByteArray::number(r);
                try {
                    results[w * rounds + r] = writeAttachmentFileBlocking(dir(), attachmentNamed("report.pdf", bytes));
                } catch (const AttachmentFileError &error) {
                    // An exception leaving a std::thread ends the whole program, so it is kept as
                    // text; no file has that name, and the content check below then fails and
                    // shows it.
                    results[w * rounds + r] = "failed: " + error.message();
                }
            }
        });
    }
    // The results may be read only after the joins, which order the threads' writes before the
    // reads.
    for (std::thread &thread : threads) thread.join();

    EXPECT_EQ(fileContents(path("report.pdf")), "original");
    QSet<QString> distinct;
    for (int w = 0; w < writers; ++w) {
        for (int r = 0; r < rounds; ++r) {
            const QString &file = results[w * rounds + r];
            EXPECT_TRUE(isInside(file, dir())) << file.toStdString();
            // Checks each path against the bytes of the very save that returned it, so a file
            // overwritten by another writer is noticed even though it exists.
            EXPECT_EQ(fileContents(file), QByteArray("writer ") + QByteArray::number(w) + " round " + QByteArray::number(r));
            distinct.insert(file);
        }
    }
    EXPECT_EQ(distinct.size(), writers * rounds);
    EXPECT_EQ(entriesOf(dir()).size(), writers * rounds + 1);  // no ".part" left behind
}

TEST_F(AttachmentFilesTest, AsyncWriteWaitsForTheWorkerAndReportsItsErrors)
{
    auto task = writeAttachmentFile(dir(), attachmentNamed("grande.bin", QByteArray(8 * 1024 * 1024, 'g')));
    // The write runs on a worker thread: the coroutine cannot have finished
    // before the event loop delivers the worker's result.
    EXPECT_FALSE(task.isReady());
    const QString written = runTask(std::move(task));
    EXPECT_EQ(written, path("grande.bin"));
    EXPECT_EQ(QFileInfo(written).size(), 8 * 1024 * 1024);

    writeFile(path("plain-file"), "x");
    // The failure happens on the worker but must reach the awaiting side as an
    // AttachmentFileError, the only exception that the wrapper turns into a value.
    const auto failed = runTask(catchingFileErrors(writeAttachmentFile(path("plain-file/sub"), attachmentNamed("a.txt"))));
    EXPECT_FALSE(failed.value);
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(failed.error->contains("plain-file")) << failed.error->toStdString();
}

TEST_F(AttachmentFilesTest, DownloadDirectoryPrefersDownloadsThenDocuments)
{
    const QString downloads = path("home/Downloads");
    const QString documents = path("home/Documents");
    auto lookup = [&](bool hasDownloads) {
        // Captures by copy, because hasDownloads is a parameter of the outer lambda and is gone
        // when the returned one is called. An empty string means that the system has no such
        // location.
        return [=](QStandardPaths::StandardLocation location) {
            if (location == QStandardPaths::DownloadLocation) return hasDownloads ? downloads : QString();
            if (location == QStandardPaths::DocumentsLocation) return documents;
            return QString();
        };
    };
    EXPECT_EQ(runTask(attachmentDownloadDirectory(lookup(true))), downloads);
    EXPECT_TRUE(QFileInfo(downloads).isDir());
    // The fallback must not be created when the first choice was usable.
    EXPECT_FALSE(QFileInfo::exists(documents));

    EXPECT_EQ(runTask(attachmentDownloadDirectory(lookup(false))), documents);
    EXPECT_TRUE(QFileInfo(documents).isDir());

    writeFile(path("plain-file"), "x");
    // Returns the same impossible path for every location, so falling back to another one cannot
    // help.
    auto broken = [&](QStandardPaths::StandardLocation) { return path("plain-file/Downloads"); };
    EXPECT_TRUE(runTask(catchingFileErrors(attachmentDownloadDirectory(broken))).error);
}

TEST_F(AttachmentFilesTest, PrivateTemporaryDirectoryIsOwnedAndClosedToOthers)
{
    const QString first = privateTemporaryDirectoryBlocking(dir());
    struct stat info {};
    // lstat() does not follow links, so a link to a directory would fail the S_ISDIR check that
    // comes next.
    ASSERT_EQ(::lstat(QFile::encodeName(first).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask removes the file type bits and leaves the permissions: full access for the owner,
    // none for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(QFileInfo(first).dir().canonicalPath(), QDir(dir()).canonicalPath());
    // A directory that passes the checks is used again, so repeated calls do not pile up
    // directories.
    EXPECT_EQ(privateTemporaryDirectoryBlocking(dir()), first);
}

TEST_F(AttachmentFilesTest, PrivateTemporaryDirectoryRefusesPlantedNames)
{
    // Whatever another user could have put at our directory's name first.
    enum class Plant { openDirectory, linkToOpenDirectory, regularFile };
    for (Plant plant : {Plant::openDirectory, Plant::linkToOpenDirectory, Plant::regularFile}) {
        SCOPED_TRACE(int(plant));
        QTemporaryDir base;
        // The name is learned by letting the function create its directory once; it is then
        // removed, which works because it is empty, and the name is free for planting.
        const QString expectedName = QFileInfo(privateTemporaryDirectoryBlocking(base.path())).fileName();
        QDir(base.path()).rmdir(expectedName);
        const QString planted = QDir(base.path()).filePath(expectedName);
        const QString elsewhere = QDir(base.path()).filePath("elsewhere");
        switch (plant) {
        case Plant::openDirectory:
            // The mode is set in a separate step, because the mode given at creation is reduced by
            // the process's umask.
            QDir().mkdir(planted);
            ::chmod(QFile::encodeName(planted).constData(), 0777);
            break;
        // Both the link and its target belong to this user, so ownership alone cannot rule the
        // planted name out.
        case Plant::linkToOpenDirectory:
            QDir().mkdir(elsewhere);
            ::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(planted).constData());
            break;
        case Plant::regularFile:
            writeFile(planted, "x");
            break;
        }
        // A planted name must lead to another directory, not to an error and not to a repaired
        // version of what was found.
        const QString chosen = privateTemporaryDirectoryBlocking(base.path());
        EXPECT_NE(chosen, planted);
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(chosen).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(QFileInfo(chosen).dir().canonicalPath(), QDir(base.path()).canonicalPath());
    }
}
