/*
 * Decides which process owns a profile and carries a short local-socket exchange between the owner
 * and later starts. start() tries the lock; the winner opens a server under a name derived from
 * the directory, and a later start connects to that same name, sends one request line and waits
 * for one answer line. The owner replies in answerPending() and then emits the activation signal.
 * Sockets of dead owners go in two ways: listen() replaces the one under its own name, and
 * removeSocketsOfEndedInstances() sweeps a directory.
 */
#include "app/profile_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// Both texts must end in a newline: the owner waits for a whole line, and pingRunning() collects
// bytes until a newline arrives.
const QByteArray activateRequest = QByteArrayLiteral("activate\n");
const QByteArray activateAnswer = QByteArrayLiteral("ok\n");

#ifdef Q_OS_UNIX
// True when a socket file is there but nobody accepts on it any more.
bool nobodyListensOn(const QByteArray &path)
{
    sockaddr_un address {};
    // The zeroed address supplies the terminating null, so the path must be shorter than sun_path:
    // an array of 108 bytes takes 107. A longer path returns false, and its socket is kept.
    if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return false;
    // Only a refused connection shows that nobody accepts. Other errors, such as missing
    // permission, give false and leave the socket in place. errno is read before close() can
    // change it.
    const bool refused = ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
        && errno == ECONNREFUSED;
    ::close(descriptor);
    return refused;
}
#endif

} // namespace

// lock_ is built from directory_, which must stay declared before it; profileDirectory has already
// been moved from.
ProfileInstance::ProfileInstance(QString profileDirectory, QObject *parent)
    : QObject(parent), directory_(std::move(profileDirectory)), lock_(directory_)
{
}

ProfileInstance::~ProfileInstance() = default;

QString ProfileInstance::serverName(const QString &profileDirectory)
{
    QFileInfo info(profileDirectory);
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty while the directory does not exist, so the cleaned absolute path
    // takes its place.
    const QString key = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    // 24 hex digits make a name of 34 characters; the pattern in removeSocketsOfEndedInstances()
    // must change together with this length.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("tavrimail-") + QString::fromLatin1(digest);
}

ProfileInstance::Start ProfileInstance::start(std::chrono::milliseconds pingLimit)
{
    switch (lock_.acquire()) {
    case ProfileLock::Result::acquired:
        // Without the listener the profile is still ours; later starts then
        // only learn that it is taken.
        listen();
        return Start::first;
    case ProfileLock::Result::heldElsewhere:
        // One limit covers both connecting and waiting for the answer.
        return pingRunning(directory_, pingLimit) ? Start::wokeRunning : Start::runningSilent;
    case ProfileLock::Result::failed:
        break;
    }
    return Start::failed;
}

int ProfileInstance::removeSocketsOfEndedInstances(const QString &directory)
{
    int removed = 0;
#ifdef Q_OS_UNIX
    static const QRegularExpression socketName(QStringLiteral("^tavrimail-[0-9a-f]{24}$"));
    const QDir dir(directory);
    // Sockets are listed because of QDir::System. The wildcard also matches names such as
    // tavrimail-run-1, which the stricter pattern drops.
    for (const QString &name : dir.entryList({QStringLiteral("tavrimail-*")}, QDir::System | QDir::Hidden)) {
        if (!socketName.match(name).hasMatch()) continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat before {};
        // lstat() does not follow links, so a link to a socket fails S_ISSOCK and is skipped.
        if (::lstat(path.constData(), &before) != 0 || !S_ISSOCK(before.st_mode) || before.st_uid != ::geteuid())
            continue;
        if (!nobodyListensOn(path)) continue;
        // An owner that started meanwhile puts a new socket in its place:
        // only the very file found dead is removed.
        struct stat now {};
        if (::lstat(path.constData(), &now) != 0 || now.st_ino != before.st_ino || now.st_dev != before.st_dev)
            continue;
        if (::unlink(path.constData()) == 0) ++removed;
    }
#else
    Q_UNUSED(directory);
#endif
    return removed;
}

bool ProfileInstance::listen()
{
    const QString name = serverName(directory_);
    server_ = std::make_unique<QLocalServer>();
    // Must precede listen(), which applies the access rights when it creates the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &ProfileInstance::answerPending);
    if (server_->listen(name))
        return true;
    // We hold the profile lock, so a socket of that name was left by an
    // owner that died: it is safe to remove.
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

void ProfileInstance::answerPending()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A partial line stays buffered until the next readyRead.
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine(64);
            if (request == activateRequest) {
                socket->write(activateAnswer);
                socket->flush();
                // Emitted after the answer is flushed, so time spent raising the window does not
                // delay the pinger.
                emit activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

bool ProfileInstance::pingRunning(const QString &profileDirectory, std::chrono::milliseconds limit)
{
    // Waits in a local event loop rather than with the blocking waitFor
    // calls, so that an owner living in the same thread (tests) still answers.
    QLocalSocket socket;
    QEventLoop loop;
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    bool acknowledged = false;
    QByteArray received;
    QObject::connect(&limitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::connected, &loop, [&] { socket.write(activateRequest); });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        // The answer may come in pieces, such as "o" and then "k\n", so it is compared only once a
        // newline is there.
        received += socket.readAll();
        if (received.contains('\n')) {
            acknowledged = received == activateAnswer;
            loop.quit();
        }
    });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    limitTimer.start(limit);
    socket.connectToServer(serverName(profileDirectory));
    // A connection can fail at once inside connectToServer(). The quit from that error comes
    // before exec() and has no effect, so without this check the loop would run until the limit.
    if (socket.state() != QLocalSocket::UnconnectedState)
        loop.exec();
    socket.abort();
    return acknowledged;
}
