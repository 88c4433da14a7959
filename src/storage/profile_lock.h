#pragma once

// One running TAVRIMAIL per profile: a lock file in the profile's directory,
// held for the life of the process, so that a second process on the same
// profile never writes the same preferences and cache files.
//
// A lock left behind by a process that no longer runs (killed, crashed, power
// cut) is taken over. A lock held by a live process is never taken, however
// old it is.

#include <QLockFile>
#include <QString>

class ProfileLock {
public:
    enum class Result {
        acquired,       // this object holds the lock now
        heldElsewhere,  // a live process (or another object here) holds it
        failed,         // the lock file cannot be made (no permission, no space)
    };

    explicit ProfileLock(const QString &profileDirectory);
    ~ProfileLock();
    ProfileLock(const ProfileLock &) = delete;
    ProfileLock &operator=(const ProfileLock &) = delete;

    Result acquire();
    void release();
    bool isHeld() const;

    // After heldElsewhere: the process id written by the holder, 0 when unknown.
    qint64 holderProcessId() const { return holderPid_; }
    QString lockFilePath() const { return path_; }

    static inline const QString fileName = QStringLiteral("tavrimail.lock");

private:
    QString directory_;
    QString path_;
    QLockFile lock_;
    qint64 holderPid_ = 0;
};
