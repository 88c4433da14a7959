#pragma once

// A credential store that keeps nothing: passwords play no part in the
// journal's kill soak.

#include "storage/secure_credential_store.h"

class NoCredentials : public CredentialStore {
public:
    QCoro::Task<bool> writePassword(QString, QString) override { co_return true; }
    QCoro::Task<AccountPasswords> readPasswords(QStringList) override { co_return {}; }
    QCoro::Task<void> deletePassword(QString) override { co_return; }
};
