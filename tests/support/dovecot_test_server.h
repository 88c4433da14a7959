#pragma once

// Access to the Dovecot test server that scripts/dovecot-test-server.sh
// started for this build tree (the CTest fixture "dovecot" starts and stops
// it). Tests create their own user, so tests running in parallel never share
// a mailbox:
//
//     DovecotTestServer dovecot = DovecotTestServer::fromEnvironmentOfBuild();
//     dovecot.resetUser("ana@tavri.test");
//     dovecot.append("ana@tavri.test", "INBOX", rawMessage);
//     TavriImapAuthenticator client(dovecot.connectionOptions());
//     ... login with dovecot.accountSettings() and DovecotTestServer::password
//
// Every operation that fails reports why through ADD_FAILURE and answers false.

#include "imap/imap_session.h"
#include "records/mail_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

struct TestMailToAppend {
    QByteArray raw;            // the message source; line ends are sent as CR LF
    QStringList flags;         // e.g. {"\\Seen"}
    QDateTime internalDate;    // invalid: the server's time of arrival
};

class DovecotTestServer {
public:
    // The password resetUser gives unless told otherwise.
    static inline const QString password = QStringLiteral("tavri-test-senha");

    // Reads TAVRI_BINARY_DIR/dovecot-state/server.env. Check isRunning().
    static DovecotTestServer fromEnvironmentOfBuild();
    static DovecotTestServer fromStateDirectory(const QString &stateDirectory);

    bool isRunning() const { return m_port != 0; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString caPath() const { return m_caPath; }
    QList<QSslCertificate> trustedCas() const;

    // Settings that point an account at this server.
    TavriAccountSettings accountSettings() const;
    // Trusts the server's CA; everything else as in production.
    ImapConnectionOptions connectionOptions() const;

    // Adds the user (or changes its password) and deletes all its mail, so
    // the next login starts with an empty INBOX and an empty Junk.
    bool resetUser(const QString &user, const QString &userPassword = password) const;

    // Stores messages in a mailbox of the user through IMAP APPEND, in order:
    // they get ascending UIDs.
    bool append(const QString &user, const QString &mailbox, const QList<TestMailToAppend> &messages,
                const QString &userPassword = password) const;
    bool append(const QString &user, const QString &mailbox, const QByteArray &raw,
                const QStringList &flags = {}) const;

private:
    quint16 m_port = 0;
    QString m_caPath;
    QString m_usersDirectory;
    QString m_mailRoot;
};
