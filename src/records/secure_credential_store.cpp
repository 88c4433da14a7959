/*
 * Keeps a backend and a time limit, but its coroutines complete without using either: writing
 * reports false and reading gives an empty map. Password keys join a fixed prefix to the address
 * exactly as given.
 */
#include "records/secure_credential_store.h"

QString credentialPasswordKey(const QString &address) { return QStringLiteral("tavri.password.") + address; }
std::unique_ptr<CredentialBackend> makeQtKeychainBackend(const QString &) { return nullptr; }
SecureCredentialStore::SecureCredentialStore(std::unique_ptr<CredentialBackend> backend, std::chrono::milliseconds limit)
    : backend_(std::move(backend)), limit_(limit) {}
SecureCredentialStore::~SecureCredentialStore() = default;
QCoro::Task<bool> SecureCredentialStore::writePassword(QString, QString) { co_return false; }
QCoro::Task<QMap<QString, QString>> SecureCredentialStore::readPasswords(QStringList) { co_return {}; }
QCoro::Task<void> SecureCredentialStore::deletePassword(QString) { co_return; }
