#include "storage/profile_lock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr qint64 unreadableLockAgeSeconds = 10;

} // namespace

ProfileLock::ProfileLock(const QString &profileDirectory)
    : directory_(profileDirectory), path_(QDir(profileDirectory).filePath(fileName)), lock_(path_)
{
    // QLockFile's default also treats a lock older than 30 s as stale, which
    // would hand the profile of a long-running process to a second one. Only
    // a holder that no longer runs makes a lock stale.
    lock_.setStaleLockTime(0);
}

ProfileLock::~ProfileLock()
{
    release();
}

ProfileLock::Result ProfileLock::acquire()
{
    if (lock_.isLocked())
        return Result::acquired;
    holderPid_ = 0;
    if (!QDir().mkpath(directory_))
        return Result::failed;
    // tryLock removes a lock whose holder is gone (same host, process id not
    // running, or running under another program name) and then takes it.
    if (lock_.tryLock(0))
        return Result::acquired;
    if (lock_.error() != QLockFile::LockFailedError)
        return Result::failed;
    QString hostName;
    QString application;
    if (lock_.getLockInfo(&holderPid_, &hostName, &application))
        return Result::heldElsewhere;
    holderPid_ = 0;
    // A holder writes its process id right after creating the file, so a
    // lock file without one that is not brand new was cut short by a crash
    // or power cut; left alone it would shut the profile for good.
    const QDateTime modified = QFileInfo(path_).lastModified();
    if (modified.isValid() && qAbs(modified.secsTo(QDateTime::currentDateTime())) > unreadableLockAgeSeconds
        && lock_.removeStaleLockFile() && lock_.tryLock(0))
        return Result::acquired;
    return Result::heldElsewhere;
}

void ProfileLock::release()
{
    if (lock_.isLocked())
        lock_.unlock();
}

bool ProfileLock::isHeld() const
{
    return lock_.isLocked();
}
