/*
 * Prepares the shared TLS test files and reads them back. The first call of shared() runs the
 * generator script under a lock file and checks that a CA came out; later calls in the process
 * reuse that result. Failing there, or on opening a key file, aborts the process.
 */
#include "support/test_certificates.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "test certificates: %s\n", qPrintable(why));
    std::abort();
}

TestCertificates makeCertificates()
{
    TestCertificates certificates{QStringLiteral(TAVRI_BINARY_DIR "/test-certs")};
    QDir().mkpath(certificates.directory);
    // Several test processes start at once; only one may run the generator.
    QLockFile lock(certificates.directory + QStringLiteral("/.generate.lock"));
    // Zero turns off expiry by age, so a waiting process does not take over the lock of a slow but
    // living generator.
    lock.setStaleLockTime(0);
    if (!lock.lock())
        fail(QStringLiteral("cannot lock %1").arg(certificates.directory));
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedChannels);
    generator.start(QStringLiteral("/bin/bash"),
                    {QStringLiteral(TAVRI_SOURCE_DIR "/scripts/make-test-certs.sh"), certificates.directory});
    // waitForFinished is also false when bash could not start.
    if (!generator.waitForFinished(120'000) || generator.exitStatus() != QProcess::NormalExit
        || generator.exitCode() != 0)
        fail(QStringLiteral("make-test-certs.sh failed"));
    if (certificates.trustedCas().isEmpty())
        fail(QStringLiteral("no CA in %1").arg(certificates.caPath()));
    return certificates;
}

} // namespace

QList<QSslCertificate> TestCertificates::trustedCas() const
{
    return QSslCertificate::fromPath(caPath(), QSsl::Pem);
}

const TestCertificates &TestCertificates::shared()
{
    static const TestCertificates certificates = makeCertificates();
    return certificates;
}

QSslKey readPrivateKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    // Content that is not an RSA key in PEM form gives a null key, not an abort.
    return QSslKey(file.readAll(), QSsl::Rsa, QSsl::Pem);
}
