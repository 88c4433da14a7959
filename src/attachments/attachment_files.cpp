#include "attachments/attachment_files.h"

#include "attachments/attachment_file_error.h"
#include "text/off_thread.h"
#include "attachments/safe_file_names.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// A save that keeps losing the race for a name gives up after this many tries
// instead of spinning; real contention never comes close.
constexpr int maxPublishAttempts = 1000;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

fs::path toFsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString errorText(const std::error_code &error)
{
    return QString::fromLocal8Bit(error.message());
}

// Anything at the path, a dangling symbolic link included, takes the name.
bool entryExists(const QString &path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(toFsPath(path), error);
    if (status.type() == fs::file_type::not_found) return false;
    if (error) {
        throw AttachmentFileError(QStringLiteral("Não foi possível verificar se %1 existe: %2")
                                      .arg(shown(path), errorText(error)));
    }
    return true;
}

enum class MoveOutcome { moved, targetExists, failed };

// Renames `from` to `to` unless something already exists at `to`; never
// replaces an existing file, with no window in which it could.
MoveOutcome moveWithoutReplacing(const QString &from, const QString &to, QString *failure)
{
    const fs::path source = toFsPath(from);
    const fs::path target = toFsPath(to);
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::moved;
    const int renameError = errno;
    if (renameError == EEXIST) return MoveOutcome::targetExists;
    // Some file systems do not know the flag: the hard link below is just as
    // exclusive there. Every other error is final.
    if (renameError != EINVAL && renameError != ENOSYS && renameError != EOPNOTSUPP) {
        *failure = errorText(std::error_code(renameError, std::generic_category()));
        return MoveOutcome::failed;
    }
#endif
    std::error_code error;
    fs::create_hard_link(source, target, error);
    if (error == std::errc::file_exists) return MoveOutcome::targetExists;
    if (error) {
        *failure = errorText(error);
        return MoveOutcome::failed;
    }
    fs::remove(source, error);  // the target is complete; a stray source is only clutter
    return MoveOutcome::moved;
}

qint64 microsecondsSinceEpoch()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Pushes the written bytes to the disk; returns the reason when that fails.
std::optional<QString> flushToDisk(QFile &file)
{
    if (!file.flush()) return file.errorString();
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0) return errorText(std::error_code(errno, std::generic_category()));
#endif
    return std::nullopt;  // elsewhere closing hands the data to the system
}

// Creates "<target>.<microseconds>.part" exclusively (two saves racing for the
// same target never share one) and writes the bytes to it, flushed to disk.
QString writePartFile(const QString &target, const QByteArray &bytes)
{
    qint64 stamp = microsecondsSinceEpoch();
    for (int attempt = 0; attempt < maxPublishAttempts; ++attempt, ++stamp) {
        const QString partPath = target + QLatin1Char('.') + QString::number(stamp) + QStringLiteral(".part");
        QFile part(partPath);
        if (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (entryExists(partPath)) continue;
            throw AttachmentFileError(QStringLiteral("Não foi possível criar %1: %2")
                                          .arg(shown(partPath), part.errorString()));
        }
        std::optional<QString> failure;
        if (part.write(bytes) != bytes.size()) failure = part.errorString();
        else failure = flushToDisk(part);
        part.close();
        if (!failure && part.error() != QFileDevice::NoError) failure = part.errorString();
        if (failure) {
            QFile::remove(partPath);
            throw AttachmentFileError(QStringLiteral("Não foi possível gravar %1: %2").arg(shown(target), *failure));
        }
        return partPath;
    }
    throw AttachmentFileError(QStringLiteral("Não foi possível criar um arquivo temporário para %1").arg(shown(target)));
}

QString publishUnderFreeName(const QDir &directory, const QString &attachmentName, const QString &partPath,
                             QString target)
{
    for (int attempt = 0; attempt < maxPublishAttempts; ++attempt) {
        QString failure;
        switch (moveWithoutReplacing(partPath, target, &failure)) {
        case MoveOutcome::moved:
            return target;
        case MoveOutcome::targetExists:
            // Another save took the name between the choice and the move.
            target = directory.filePath(uniqueAttachmentFileName(directory.path(), attachmentName));
            continue;
        case MoveOutcome::failed:
            throw AttachmentFileError(QStringLiteral("Não foi possível mover o arquivo para %1: %2")
                                          .arg(shown(target), failure));
        }
    }
    throw AttachmentFileError(QStringLiteral("Não foi possível escolher um nome livre para %1").arg(shown(target)));
}

bool isPrivateDirectory(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
#else
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();  // the temporary directory is per user here
#endif
}

QString privateDirectoryName()
{
#ifdef Q_OS_UNIX
    return QStringLiteral("tavrimail-attachments-") + QString::number(::geteuid());
#else
    return QStringLiteral("tavrimail-attachments");
#endif
}

// Runs blocking file work off the UI thread; an AttachmentFileError thrown
// there is thrown again in the awaiting coroutine.
template <typename Work>
QCoro::Task<QString> runFileWork(Work work)
{
    struct Outcome {
        QString value;
        QString error;
        bool failed = false;
    };
    // Named locals rather than temporaries inside the co_await expression:
    // GCC 12 destroys such temporaries twice.
    QFuture<Outcome> future = offthread::runPooled([work = std::move(work)]() mutable {
        try {
            return Outcome{work(), {}, false};
        } catch (const AttachmentFileError &error) {
            return Outcome{{}, error.message(), true};
        } catch (const std::exception &error) {
            return Outcome{{}, QString::fromLocal8Bit(error.what()), true};
        }
    });
    const Outcome outcome = co_await future;
    if (outcome.failed) throw AttachmentFileError(outcome.error);
    co_return outcome.value;
}

void createDirectory(const QString &path)
{
    if (!QDir().mkpath(path))
        throw AttachmentFileError(QStringLiteral("Não foi possível criar a pasta %1").arg(shown(path)));
}

} // namespace

QString uniqueAttachmentFileName(const QString &directory, const QString &name)
{
    const QString safe = safeAttachmentFileName(name);
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? safe.left(dot) : safe;
    const QString extension = dot > 0 ? safe.mid(dot) : QString();
    const QDir dir(directory);
    QString candidate = safe;
    for (qint64 counter = 1; entryExists(dir.filePath(candidate)); ++counter)
        candidate = stem + QLatin1Char('-') + QString::number(counter) + extension;
    return candidate;
}

QString writeAttachmentFileBlocking(const QString &directory, const MailAttachment &attachment)
{
    createDirectory(directory);
    const QDir dir(directory);
    const QString target = dir.filePath(uniqueAttachmentFileName(directory, attachment.fileName));
    const QString partPath = writePartFile(target, attachment.bytes);
    try {
        return publishUnderFreeName(dir, attachment.fileName, partPath, target);
    } catch (...) {
        QFile::remove(partPath);
        throw;
    }
}

QCoro::Task<QString> writeAttachmentFile(QString directory, MailAttachment attachment)
{
    auto work = [directory, attachment] { return writeAttachmentFileBlocking(directory, attachment); };
    const QString written = co_await runFileWork(std::move(work));
    co_return written;
}

QCoro::Task<QString> attachmentDownloadDirectory(StandardLocationLookup writableLocation)
{
    QString directory = writableLocation(QStandardPaths::DownloadLocation);
    if (directory.isEmpty()) directory = writableLocation(QStandardPaths::DocumentsLocation);
    if (directory.isEmpty()) throw AttachmentFileError(QStringLiteral("Nenhuma pasta disponível para salvar arquivos"));
    auto work = [directory] {
        createDirectory(directory);
        return directory;
    };
    const QString created = co_await runFileWork(std::move(work));
    co_return created;
}

QString privateTemporaryDirectoryBlocking(const QString &temporaryBase)
{
    createDirectory(temporaryBase);
    const QDir base(temporaryBase);
    const QString path = base.filePath(privateDirectoryName());
    base.mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);  // may exist already
    if (isPrivateDirectory(path)) return path;

    // The name is taken by something we must not write into (another user's
    // directory, a link, loose permissions): use a fresh random one instead.
    QTemporaryDir fresh(base.filePath(privateDirectoryName() + QStringLiteral("-XXXXXX")));
    fresh.setAutoRemove(false);
    if (!fresh.isValid() || !isPrivateDirectory(fresh.path())) {
        throw AttachmentFileError(QStringLiteral("Não foi possível criar uma pasta temporária privada em %1: %2")
                                      .arg(shown(temporaryBase), fresh.errorString()));
    }
    return fresh.path();
}

QCoro::Task<QString> privateTemporaryDirectory(QString temporaryBase)
{
    auto work = [temporaryBase] { return privateTemporaryDirectoryBlocking(temporaryBase); };
    const QString directory = co_await runFileWork(std::move(work));
    co_return directory;
}
