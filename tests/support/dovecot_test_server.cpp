/*
 * Connects tests to a running Dovecot server and prepares users and mail on it. The port and paths
 * come from the server.env file in a state directory; when it cannot be opened the port stays 0,
 * which isRunning() reports as not running. resetUser() works directly on the server's password
 * and mail files, while append() logs in over TLS with a small blocking IMAP client that trusts
 * the server's CA. A new user therefore has to be created with resetUser() before append() can log
 * in.
 */
#include "support/dovecot_test_server.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Limits each single wait for the socket, not a whole command, which may wait several times.
constexpr int waitLimitMs = 15'000;

// Makes an IMAP quoted string. Backslashes are doubled first; in the other order the backslash put
// before a quote would be doubled too. The text a"b becomes "a\"b".
QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Reduces CR LF to LF first, so that line ends already in CR LF do not become CR CR LF.
QByteArray withCrLf(const QByteArray &raw)
{
    QByteArray lines = raw;
    lines.replace("\r\n", "\n");
    lines.replace('\n', "\r\n");
    return lines;
}

// Formats the date for APPEND, with a fixed table because IMAP month names are English in every
// locale. Converting to UTC allows the constant +0000: 07:00 at -03:00 on 2 January 2024 gives
// "02-Jan-2024 10:00:00 +0000". The moment must be valid, since its month indexes the table.
QString appendDate(const QDateTime &moment)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime utc = moment.toUTC();
    return QStringLiteral("\"%1-%2-%3 %4 +0000\"")
        .arg(utc.date().day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[utc.date().month() - 1]))
        .arg(utc.date().year())
        .arg(utc.time().toString(QStringLiteral("HH:mm:ss")));
}

// A minimal blocking IMAP client, enough to log in and append.
class BlockingImapClient {
public:
    // Connects, completes the TLS handshake and reads the greeting. A failure is only kept in
    // m_error, so callers learn of it through ok() or a refused command().
    BlockingImapClient(const DovecotTestServer &server)
    {
        QSslConfiguration tls = m_socket.sslConfiguration();
        tls.addCaCertificates(server.trustedCas());
        m_socket.setSslConfiguration(tls);
        m_socket.connectToHostEncrypted(server.host(), server.port());
        if (!m_socket.waitForEncrypted(waitLimitMs)) {
            m_error = QStringLiteral("TLS connection failed: ") + m_socket.errorString();
            return;
        }
        // Dovecot may send "* OK Waiting for authentication..." first; any
        // untagged OK will do before LOGIN.
        const QByteArray greeting = readLine();
        if (!greeting.startsWith("* OK"))
            m_error = QStringLiteral("no greeting: ") + QString::fromLatin1(greeting);
    }

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Sends one command (which may carry LITERAL+ data) and waits for its tagged reply.
    bool command(const QByteArray &tag, const QByteArray &text)
    {
        // After a failure nothing more is sent, and the first error is kept for the report.
        if (!ok())
            return false;
        m_socket.write(tag + ' ' + text + "\r\n");
        for (;;) {
            const QByteArray line = readLine();
            if (line.isNull()) {
                m_error = QStringLiteral("no reply to ") + QString::fromLatin1(tag);
                return false;
            }
            // Lines without this tag are skipped. The space after it matters: "t1" alone would
            // also match a reply to "t10".
            if (line.startsWith(tag + ' ')) {
                if (line.startsWith(tag + " OK"))
                    return true;
                m_error = QString::fromLatin1(line);
                return false;
            }
        }
    }

private:
    QByteArray readLine()
    {
        while (!m_socket.canReadLine()) {
            if (!m_socket.waitForReadyRead(waitLimitMs))
                return {};
        }
        return m_socket.readLine().trimmed();
    }

    QSslSocket m_socket;
    QString m_error;
};

// Finds the first line that starts with the key and "=", so a longer key with the same beginning
// does not match. Further "=" signs stay in the value, and a missing key gives an empty string.
QString envValue(const QByteArray &env, const char *key)
{
    for (const QByteArray &line : env.split('\n'))
        if (line.startsWith(QByteArray(key) + '='))
            return QString::fromUtf8(line.mid(qstrlen(key) + 1)).trimmed();
    return {};
}

} // namespace

DovecotTestServer DovecotTestServer::fromEnvironmentOfBuild()
{
    return fromStateDirectory(QStringLiteral(TAVRI_BINARY_DIR "/dovecot-state"));
}

DovecotTestServer DovecotTestServer::fromStateDirectory(const QString &stateDirectory)
{
    DovecotTestServer server;
    QFile file(stateDirectory + QStringLiteral("/server.env"));
    if (!file.open(QIODevice::ReadOnly))
        return server;
    const QByteArray env = file.readAll();
    // toUShort() gives 0 for a missing, non-numeric or too large value, which then counts as not
    // running.
    server.m_port = quint16(envValue(env, "PORT").toUShort());
    server.m_caPath = envValue(env, "CA");
    server.m_usersDirectory = envValue(env, "USERS_DIR");
    server.m_mailRoot = envValue(env, "MAIL_ROOT");
    return server;
}

QList<QSslCertificate> DovecotTestServer::trustedCas() const
{
    return QSslCertificate::fromPath(m_caPath, QSsl::Pem);
}

TavriAccountSettings DovecotTestServer::accountSettings() const
{
    TavriAccountSettings settings;
    settings.incomingHost = host();
    settings.incomingPort = m_port;
    return settings;
}

ImapConnectionOptions DovecotTestServer::connectionOptions() const
{
    ImapConnectionOptions options;
    options.extraTrustedCas = trustedCas();
    return options;
}

bool DovecotTestServer::resetUser(const QString &user, const QString &userPassword) const
{
    // The name becomes a file name, a directory and a field of a colon-separated line. An empty
    // one would make the deletion below hit the whole mail root, ".." its parent, and a colon
    // would shift the fields.
    if (!isRunning() || user.isEmpty() || user.contains(QLatin1Char(':')) || user.contains(QLatin1Char('/'))
        || user.startsWith(QLatin1Char('.')) || userPassword.contains(QLatin1Char(':'))) {
        ADD_FAILURE() << "resetUser: server not running or unusable name/password";
        return false;
    }
    // Written in one step: Dovecot may read the file at any moment.
    const QString target = m_usersDirectory + QLatin1Char('/') + user + QStringLiteral(".passwd");
    // Lies in the same directory, so the rename stays within one file system; the process id keeps
    // parallel test processes apart.
    const QString next = target + QStringLiteral(".next-%1").arg(::getpid());
    QFile replacement(next);
    if (!replacement.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || replacement.write(user.toUtf8() + ":{PLAIN}" + userPassword.toUtf8() + "::::\n") < 0) {
        ADD_FAILURE() << "resetUser: cannot write " << next.toStdString();
        return false;
    }
    replacement.close();
    replacement.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The file is closed and readable by others before this point. std::rename replaces an
    // existing target, which QFile::rename refuses to do.
    if (std::rename(qPrintable(next), qPrintable(target)) != 0) {
        ADD_FAILURE() << "resetUser: cannot replace " << target.toStdString();
        return false;
    }

    QDir mail(m_mailRoot + QLatin1Char('/') + user);
    if (mail.exists() && !mail.removeRecursively()) {
        ADD_FAILURE() << "resetUser: cannot delete " << mail.path().toStdString();
        return false;
    }
    return true;
}

bool DovecotTestServer::append(const QString &user, const QString &mailbox,
                               const QList<TestMailToAppend> &messages, const QString &userPassword) const
{
    BlockingImapClient client(*this);
    bool done = client.command("t1", (QStringLiteral("LOGIN ") + quoted(user) + QLatin1Char(' ')
                                      + quoted(userPassword)).toUtf8());
    int tag = 2;
    for (const TestMailToAppend &message : messages) {
        if (!done)
            break;
        // Converted before its size is taken, because the literal must announce the exact number
        // of octets sent: "a\nb" goes out as four, not three.
        const QByteArray body = withCrLf(message.raw);
        QString command = QStringLiteral("APPEND ") + quoted(mailbox);
        command += QStringLiteral(" (") + message.flags.join(QLatin1Char(' ')) + QLatin1Char(')');
        if (message.internalDate.isValid())
            command += QLatin1Char(' ') + appendDate(message.internalDate);
        // LITERAL+: the data follows at once, without waiting for "+".
        const QByteArray wire = command.toUtf8() + " {" + QByteArray::number(body.size()) + "+}\r\n" + body;
        done = client.command("t" + QByteArray::number(tag++), wire);
    }
    // The result of LOGOUT is ignored, as the messages are already stored.
    if (done)
        client.command("t" + QByteArray::number(tag), "LOGOUT");
    if (!done)
        ADD_FAILURE() << "append to " << mailbox.toStdString() << " failed: " << client.error().toStdString();
    return done;
}

bool DovecotTestServer::append(const QString &user, const QString &mailbox, const QByteArray &raw,
                               const QStringList &flags) const
{
    return append(user, mailbox, {TestMailToAppend{raw, flags, {}}});
}
