#pragma once

// Account passwords in the platform's secure credential store, one entry per
// account under "tavri.password." + Base64url(account key). Every operation is
// bounded by a time limit and none fails outward: a missing, locked or slow
// store costs at most a password the user types again.

#include <QFuture>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

inline constexpr std::chrono::milliseconds defaultCredentialStoreLimit{2000};

// What the controller and the saved state use.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // True when the store confirmed the write in time.
    virtual QCoro::Task<bool> writePassword(QString address, QString password) = 0;
    // Account key -> password for the addresses whose entries answered in time
    // with a non-empty value.
    virtual QCoro::Task<QMap<QString, QString>> readPasswords(QStringList addresses) = 0;
    // Failures and time-outs are ignored.
    virtual QCoro::Task<void> deletePassword(QString address) = 0;
};

// "tavri.password." + Base64url (with padding) of the UTF-8 account key.
QString credentialPasswordKey(const QString &address);

// The platform operations under the store: each answers through a future that
// may never finish (the store bounds the wait).
class CredentialBackend {
public:
    virtual ~CredentialBackend() = default;
    virtual QFuture<bool> writeEntry(const QString &key, const QString &value) = 0;
    // A finished future with no value means "no entry" or a failure.
    virtual QFuture<std::optional<QString>> readEntry(const QString &key) = 0;
    virtual QFuture<bool> deleteEntry(const QString &key) = 0;
};

// The platform store through QtKeychain (Secret Service on Linux, Credential
// Manager on Windows, Keychain on macOS).
std::unique_ptr<CredentialBackend> makeQtKeychainBackend(const QString &service = QStringLiteral("tavrimail"));

class SecureCredentialStore : public CredentialStore {
public:
    explicit SecureCredentialStore(std::unique_ptr<CredentialBackend> backend = makeQtKeychainBackend(),
                                   std::chrono::milliseconds operationLimit = defaultCredentialStoreLimit);
    ~SecureCredentialStore() override;

    QCoro::Task<bool> writePassword(QString address, QString password) override;
    QCoro::Task<QMap<QString, QString>> readPasswords(QStringList addresses) override;
    QCoro::Task<void> deletePassword(QString address) override;

private:
    std::shared_ptr<CredentialBackend> backend_;
    std::chrono::milliseconds limit_;
};
