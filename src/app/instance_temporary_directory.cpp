#include "app/instance_temporary_directory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A directory whose lock file is not there yet may be one that a starting
// instance has just made; it is only taken once it is clearly abandoned.
constexpr qint64 unlockedGraceSeconds = 120;

#ifdef Q_OS_UNIX
// Opens (creating when asked) the lock file without following a link.
int openLockFile(const QString &path, bool create)
{
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    return ::open(QFile::encodeName(path).constData(), flags, 0600);
}

bool isOurOwnDirectory(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// True when no process holds the directory's lock: its owner has ended.
bool ownerHasEnded(const QString &directory)
{
    const QString lockPath = QDir(directory).filePath(InstanceTemporaryDirectory::lockFileName);
    const int descriptor = openLockFile(lockPath, false);
    if (descriptor < 0) {
        const QDateTime changed = QFileInfo(directory).lastModified();
        return changed.secsTo(QDateTime::currentDateTime()) > unlockedGraceSeconds;
    }
    const bool free = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    ::close(descriptor);  // also lets the lock go again
    return free;
}
#endif

// Removes everything below `directory` but the entry named `kept`; links are
// removed, never followed.
void removeContentsExcept(const QString &directory, const QStringList &kept)
{
    const QDir dir(directory);
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (kept.contains(entry.fileName())) continue;
        if (entry.isDir() && !entry.isSymLink()) QDir(entry.absoluteFilePath()).removeRecursively();
        else QFile::remove(entry.absoluteFilePath());
    }
}

bool isEmptyDirectory(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

QString InstanceTemporaryDirectory::namePrefix()
{
#ifdef Q_OS_UNIX
    return QStringLiteral("tavrimail-run-%1-").arg(::geteuid());
#else
    return QStringLiteral("tavrimail-run-");
#endif
}

InstanceTemporaryDirectory::InstanceTemporaryDirectory(const QString &base)
{
#ifdef Q_OS_UNIX
    QDir().mkpath(base);
    const QString pattern = QDir(base).filePath(
        namePrefix() + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX"));
    QByteArray name = QFile::encodeName(pattern);
    if (!::mkdtemp(name.data())) return;  // 0700, a fresh name
    const QString made = QFile::decodeName(name);
    // Locked under a private name first and renamed into place: a cleaner
    // never sees the lock file unlocked while this process lives.
    const QString staging = QDir(made).filePath(QStringLiteral(".") + lockFileName);
    const int descriptor = openLockFile(staging, true);
    const bool locked = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0
        && ::rename(QFile::encodeName(staging).constData(),
                    QFile::encodeName(QDir(made).filePath(lockFileName)).constData()) == 0;
    if (!locked) {
        if (descriptor >= 0) ::close(descriptor);
        QDir(made).removeRecursively();
        return;
    }
    lockDescriptor_ = descriptor;
    path_ = made;
#else
    Q_UNUSED(base);
#endif
}

InstanceTemporaryDirectory::~InstanceTemporaryDirectory()
{
    if (path_.isEmpty()) return;
    // A viewer may still read an opened copy: those stay, with the lock file
    // that the next start finds unlocked and takes them away with.
    const QString opened = openedAttachmentsBase();
    const QFileInfo openedInfo(opened);
    const bool keepOpened = openedInfo.isDir() && !openedInfo.isSymLink() && !isEmptyDirectory(opened);
    if (keepOpened) {
        removeContentsExcept(path_, {openedAttachmentsFolder, lockFileName});
    } else {
        removeContentsExcept(path_, {});
        QDir().rmdir(path_);
    }
#ifdef Q_OS_UNIX
    if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
#endif
}

QString InstanceTemporaryDirectory::openedAttachmentsBase() const
{
    return path_.isEmpty() ? QString() : QDir(path_).filePath(openedAttachmentsFolder);
}

int InstanceTemporaryDirectory::removeLeftoversOfEndedInstances(const QString &base)
{
    int removed = 0;
#ifdef Q_OS_UNIX
    const QDir dir(base);
    const QStringList names =
        dir.entryList({namePrefix() + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (!isOurOwnDirectory(path) || !ownerHasEnded(path)) continue;
        if (QDir(path).removeRecursively()) ++removed;
    }
#else
    Q_UNUSED(base);
#endif
    return removed;
}
