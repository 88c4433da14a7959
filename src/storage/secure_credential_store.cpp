/*
 * Keeps passwords in the platform keychain and turns its signal-based jobs into futures that
 * coroutines can await. The store derives an entry name from the address, starts the operation on
 * its backend and waits no longer than its limit. Time-outs and keychain errors come out as false,
 * as a missing map entry or, for a deletion, as nothing at all.
 */
#include "storage/secure_credential_store.h"

#include "records/mail_records.h"
#include "text/off_thread.h"

#include <QPromise>

#include <qt6keychain/keychain.h>

namespace {

// Each job answers once through its finished signal; the promise is finished
// there. A job that never answers keeps its promise open, and the store's
// time limit ends the wait.
class QtKeychainBackend : public CredentialBackend {
public:
    explicit QtKeychainBackend(QString service) : service_(std::move(service)) {}

    QFuture<bool> writeEntry(const QString &key, const QString &value) override
    {
        // The function returns before the job answers, so the promise must outlive it. QPromise
        // cannot be copied, hence the shared pointer that the slot captures.
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        auto *job = new QKeychain::WritePasswordJob(service_);
        // The job deletes itself once finished, so nothing here keeps or frees the pointer.
        job->setAutoDelete(true);
        job->setInsecureFallback(false);  // never a plain-text copy
        job->setKey(key);
        job->setTextData(value);
        QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job *done) {
            promise->addResult(done->error() == QKeychain::NoError);
            promise->finish();
        });
        // Started only after the slot is connected, so that no answer can go unheard.
        job->start();
        return promise->future();
    }

    QFuture<std::optional<QString>> readEntry(const QString &key) override
    {
        auto promise = std::make_shared<QPromise<std::optional<QString>>>();
        promise->start();
        auto *job = new QKeychain::ReadPasswordJob(service_);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        // The signal hands over the base Job type, which has no textData, so the read job is
        // captured too. A result is added even on an error, as an empty optional, so a finished
        // future holds exactly one.
        QObject::connect(job, &QKeychain::Job::finished, job, [promise, job](QKeychain::Job *done) {
            if (done->error() == QKeychain::NoError)
                promise->addResult(std::optional<QString>(job->textData()));
            else
                promise->addResult(std::optional<QString>());
            promise->finish();
        });
        job->start();
        return promise->future();
    }

    QFuture<bool> deleteEntry(const QString &key) override
    {
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        auto *job = new QKeychain::DeletePasswordJob(service_);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job *done) {
            promise->addResult(done->error() == QKeychain::NoError);
            promise->finish();
        });
        job->start();
        return promise->future();
    }

private:
    QString service_;
};

} // namespace

QString credentialPasswordKey(const QString &address)
{
    return QStringLiteral("tavri.password.")
           + QString::fromLatin1(accountKey(address).toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

std::unique_ptr<CredentialBackend> makeQtKeychainBackend(const QString &service)
{
    return std::make_unique<QtKeychainBackend>(service);
}

SecureCredentialStore::SecureCredentialStore(std::unique_ptr<CredentialBackend> backend,
                                             std::chrono::milliseconds operationLimit)
    : backend_(std::move(backend)), limit_(operationLimit)
{
}

SecureCredentialStore::~SecureCredentialStore() = default;

// The arguments are taken by value because the coroutine can outlive the caller's strings.
QCoro::Task<bool> SecureCredentialStore::writePassword(QString address, QString password)
{
    auto backend = backend_;  // outlives this store while the coroutine waits
    // Futures are made in statements of their own: GCC 12 destroys
    // temporaries of a co_await full-expression twice.
    const QString key = credentialPasswordKey(address);
    QFuture<bool> future = backend->writeEntry(key, password);
    std::optional<bool> written = co_await offthread::awaitResult(std::move(future), limit_);
    // No result in time counts as false. The job is not stopped by that, so false means
    // unconfirmed, not that nothing was written.
    co_return written.value_or(false);
}

// Entries are read one after another, each with its own limit: three silent entries at 2000 ms
// take about six seconds in all.
QCoro::Task<QMap<QString, QString>> SecureCredentialStore::readPasswords(QStringList addresses)
{
    auto backend = backend_;
    // Copied like the backend, because the loop goes on after a wait, when the store may already
    // be gone.
    const auto limit = limit_;
    QMap<QString, QString> passwords;
    for (const QString &address : addresses) {
        const QString key = credentialPasswordKey(address);
        QFuture<std::optional<QString>> future = backend->readEntry(key);
        std::optional<std::optional<QString>> value = co_await offthread::awaitResult(std::move(future), limit);
        // The outer optional is empty after a time-out, the inner one for a missing entry or an
        // error. Both, like an empty password, leave the address out of the map.
        if (value && *value && !(*value)->isEmpty())
            passwords.insert(accountKey(address), **value);
    }
    co_return passwords;
}

QCoro::Task<void> SecureCredentialStore::deletePassword(QString address)
{
    auto backend = backend_;
    const QString key = credentialPasswordKey(address);
    QFuture<bool> future = backend->deleteEntry(key);
    // The wait lets the caller continue after the deletion or the time limit; its result is
    // dropped on purpose.
    co_await offthread::awaitResult(std::move(future), limit_);
}
