// The temporary folder of one running TAVRIMAIL: gone with the process (the
// opened copies until the next start), and what an ended process left is
// taken away at start, never what a live one still uses.

#include "app/instance_temporary_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList instanceEntries(const QString &base)
{
    return QDir(base).entryList({QStringLiteral("tavrimail-*")},
                                QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// An instance directory as an ended process leaves it: the lock file is
// there and nobody holds it.
QString endedInstanceDirectory(const QString &base, const QString &suffix)
{
    const QString path = QDir(base).filePath(InstanceTemporaryDirectory::namePrefix() + suffix);
    writeFile(QDir(path).filePath(InstanceTemporaryDirectory::lockFileName), "");
    writeFile(QDir(path).filePath(QStringLiteral("tavrimail-ca-abc123.pem")), "pem");
    writeFile(QDir(path).filePath(QStringLiteral("opened/tavrimail-attachments-1/relatorio.pdf")), "pdf");
    return path;
}

} // namespace

TEST(InstanceTemporaryDirectory, TheDirectoryIsPrivateLockedAndGoneWithTheObject)
{
    QTemporaryDir base;
    QString path;
    {
        InstanceTemporaryDirectory directory(base.path());
        ASSERT_TRUE(directory.isValid());
        path = directory.path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(InstanceTemporaryDirectory::namePrefix()));
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
        writeFile(QDir(path).filePath(QStringLiteral("tavrimail-ca-XYZ.pem")));
        writeFile(QDir(path).filePath(QStringLiteral("scratch/inner/file.txt")));

        // While it lives, a start of another instance leaves it alone.
        EXPECT_EQ(InstanceTemporaryDirectory::removeLeftoversOfEndedInstances(base.path()), 0);
        EXPECT_TRUE(QFileInfo::exists(QDir(path).filePath(QStringLiteral("tavrimail-ca-XYZ.pem"))));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(instanceEntries(base.path()), QStringList());
}

TEST(InstanceTemporaryDirectory, OpenedCopiesOutliveTheProcessUntilTheNextStart)
{
    QTemporaryDir base;
    QString copy;
    QString path;
    {
        InstanceTemporaryDirectory directory(base.path());
        ASSERT_TRUE(directory.isValid());
        path = directory.path();
        copy = QDir(directory.openedAttachmentsBase()).filePath(QStringLiteral("tavrimail-attachments-1/foto.tiff"));
        writeFile(copy);
        writeFile(QDir(path).filePath(QStringLiteral("tavrimail-ca-XYZ.pem")));
    }
    EXPECT_TRUE(QFileInfo::exists(copy)) << "a viewer may still be reading it";
    EXPECT_FALSE(QFileInfo::exists(QDir(path).filePath(QStringLiteral("tavrimail-ca-XYZ.pem"))));

    InstanceTemporaryDirectory next(base.path());
    EXPECT_EQ(InstanceTemporaryDirectory::removeLeftoversOfEndedInstances(base.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(next.path()));
}

TEST(InstanceTemporaryDirectory, AStartRemovesOnlyWhatEndedInstancesOfThisUserLeft)
{
    QTemporaryDir base;
    const QString ended = endedInstanceDirectory(base.path(), QStringLiteral("4242-aaaaaa"));

    // Held by a live process: its lock is taken (here by an open file of
    // this process, which conflicts like another process would).
    const QString live = endedInstanceDirectory(base.path(), QStringLiteral("4343-bbbbbb"));
    const int held = ::open(QFile::encodeName(QDir(live).filePath(InstanceTemporaryDirectory::lockFileName)), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    // Just made by a starting instance that has not renamed its lock in yet.
    const QString starting = QDir(base.path()).filePath(InstanceTemporaryDirectory::namePrefix() + "4444-cccccc");
    ASSERT_TRUE(QDir().mkpath(starting));

    // A link with the instance name is not followed: what it points at stays.
    QTemporaryDir elsewhere;
    writeFile(QDir(elsewhere.path()).filePath(InstanceTemporaryDirectory::lockFileName), "");
    writeFile(QDir(elsewhere.path()).filePath(QStringLiteral("precioso.txt")));
    const QString link = QDir(base.path()).filePath(InstanceTemporaryDirectory::namePrefix() + "4545-dddddd");
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));

    // Another program's files and another user's prefix stay.
    writeFile(QDir(base.path()).filePath(QStringLiteral("tavrimail-run-99999-5-eeeeee/instance.lock")), "");
    writeFile(QDir(base.path()).filePath(QStringLiteral("outro-programa/instance.lock")), "");

    EXPECT_EQ(InstanceTemporaryDirectory::removeLeftoversOfEndedInstances(base.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(QDir(live).filePath(QStringLiteral("tavrimail-ca-abc123.pem"))));
    EXPECT_TRUE(QFileInfo::exists(starting));
    EXPECT_TRUE(QFileInfo::exists(QDir(elsewhere.path()).filePath(QStringLiteral("precioso.txt"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(base.path()).filePath(QStringLiteral("tavrimail-run-99999-5-eeeeee"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(base.path()).filePath(QStringLiteral("outro-programa"))));

    // Once the live one ends, the next start takes its folder too.
    ::close(held);
    EXPECT_EQ(InstanceTemporaryDirectory::removeLeftoversOfEndedInstances(base.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(live));
}
