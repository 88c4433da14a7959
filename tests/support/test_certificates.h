#pragma once

// Throw-away TLS material for the loopback test servers, made once per build
// tree by scripts/make-test-certs.sh and shared by every test process.

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

struct TestCertificates {
    QString directory;

    QString caPath() const { return directory + QStringLiteral("/ca.pem"); }
    QString serverCertificatePath() const { return directory + QStringLiteral("/server.pem"); }
    QString serverKeyPath() const { return directory + QStringLiteral("/server.key"); }
    // Same names as the server certificate, signed by a CA nobody trusts.
    QString untrustedCertificatePath() const { return directory + QStringLiteral("/untrusted-server.pem"); }
    QString untrustedKeyPath() const { return directory + QStringLiteral("/untrusted-server.key"); }

    // The test CA, to hand to a client as an extra trusted certificate.
    QList<QSslCertificate> trustedCas() const;

    // Generated on first use under the build directory; aborts the test
    // process when the certificates cannot be made.
    static const TestCertificates &shared();
};

QSslKey readPrivateKey(const QString &path);
