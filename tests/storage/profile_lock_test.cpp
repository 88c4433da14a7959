// One process per profile: the lock is exclusive while its holder lives and
// is taken over once the holder is gone.

#include "storage/profile_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A helper process holding the lock of `directory`, started and confirmed.
struct LockHolder {
    QProcess process;

    explicit LockHolder(const QString &directory)
    {
        process.start(QStringLiteral(PROFILE_LOCK_HELPER), {directory});
        if (process.waitForStarted(10000) && process.waitForReadyRead(20000))
            answer = process.readAllStandardOutput().trimmed();
    }
    ~LockHolder()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void killHard()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(5000);
    }

    QByteArray answer;
};

void setModifiedAgo(const QString &path, int seconds)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}

} // namespace

TEST(ProfileLock, SecondLockFailsWhileTheFirstIsHeldAndSucceedsAfterRelease)
{
    QTemporaryDir root;
    const QString profile = root.filePath(QStringLiteral("perfil/novo"));  // made on first use
    ProfileLock first(profile);
    ProfileLock second(profile);

    ASSERT_EQ(first.acquire(), ProfileLock::Result::acquired);
    EXPECT_TRUE(QFile::exists(first.lockFilePath()));
    EXPECT_EQ(second.acquire(), ProfileLock::Result::heldElsewhere);
    EXPECT_EQ(second.holderProcessId(), QCoreApplication::applicationPid());
    EXPECT_FALSE(second.isHeld());

    first.release();
    EXPECT_EQ(second.acquire(), ProfileLock::Result::acquired);
}

TEST(ProfileLock, ALiveHolderInAnotherProcessKeepsItsLockHoweverOld)
{
    QTemporaryDir root;
    LockHolder holder(root.path());
    ASSERT_EQ(holder.answer, QByteArray("locked"));

    ProfileLock lock(root.path());
    EXPECT_EQ(lock.acquire(), ProfileLock::Result::heldElsewhere);
    EXPECT_EQ(lock.holderProcessId(), holder.process.processId());

    // Days of running do not make the lock stale.
    setModifiedAgo(lock.lockFilePath(), 3 * 24 * 3600);
    EXPECT_EQ(lock.acquire(), ProfileLock::Result::heldElsewhere);
}

TEST(ProfileLock, ALockLeftByAKilledProcessIsTakenOver)
{
    QTemporaryDir root;
    LockHolder holder(root.path());
    ASSERT_EQ(holder.answer, QByteArray("locked"));
    holder.killHard();
    ASSERT_TRUE(QFile::exists(QDir(root.path()).filePath(ProfileLock::fileName)));

    ProfileLock lock(root.path());
    EXPECT_EQ(lock.acquire(), ProfileLock::Result::acquired);
    // And it is really ours now: another process is turned away.
    LockHolder late(root.path());
    EXPECT_EQ(late.answer, QByteArray("not locked"));
}

TEST(ProfileLock, AnEmptyLockFileIsTakenOverOnlyOnceItIsNoLongerFresh)
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(ProfileLock::fileName);
    {
        QFile file(path);  // a holder cut off between creating and writing it
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ProfileLock lock(root.path());
    EXPECT_EQ(lock.acquire(), ProfileLock::Result::heldElsewhere);  // may be a holder still writing

    setModifiedAgo(path, 120);
    EXPECT_EQ(lock.acquire(), ProfileLock::Result::acquired);
}
