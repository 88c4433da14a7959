#pragma once

// In-memory credential stores for tests: a plain one (optionally refusing
// writes) and a backend whose operations never answer.

#include "records/mail_records.h"
#include "storage/secure_credential_store.h"

#include <QFuture>
#include <QMap>
#include <QPromise>

#include <list>

// Keeps passwords by account key; records what was asked of it.
class FakeCredentialStore : public CredentialStore {
public:
    QMap<QString, QString> entries;  // account key -> password
    bool refuseWrites = false;
    QStringList deleted;             // account keys, in call order
    int writeCount = 0;

    QCoro::Task<bool> writePassword(QString address, QString password) override
    {
        ++writeCount;
        if (refuseWrites)
            co_return false;
        entries.insert(accountKey(address), password);
        co_return true;
    }
    QCoro::Task<QMap<QString, QString>> readPasswords(QStringList addresses) override
    {
        QMap<QString, QString> found;
        for (const QString &address : addresses) {
            const QString value = entries.value(accountKey(address));
            if (!value.isEmpty())
                found.insert(accountKey(address), value);
        }
        co_return found;
    }
    QCoro::Task<void> deletePassword(QString address) override
    {
        deleted.append(accountKey(address));
        entries.remove(accountKey(address));
        co_return;
    }
};

// Platform-level entries in memory, keyed by entry name (credentialPasswordKey).
class MemoryCredentialBackend : public CredentialBackend {
public:
    QMap<QString, QString> entries;

    QFuture<bool> writeEntry(const QString &key, const QString &value) override
    {
        entries.insert(key, value);
        return finished(true);
    }
    QFuture<std::optional<QString>> readEntry(const QString &key) override
    {
        return finished(entries.contains(key) ? std::optional<QString>(entries.value(key)) : std::nullopt);
    }
    QFuture<bool> deleteEntry(const QString &key) override { return finished(entries.remove(key) > 0); }

private:
    template <typename T>
    static QFuture<T> finished(T value)
    {
        QPromise<T> promise;
        promise.start();
        promise.addResult(std::move(value));
        promise.finish();
        return promise.future();
    }
};

// A store that accepts every request and never answers any of them.
class SilentCredentialBackend : public CredentialBackend {
public:
    QFuture<bool> writeEntry(const QString &, const QString &) override { return pending(boolPromises_); }
    QFuture<std::optional<QString>> readEntry(const QString &) override { return pending(readPromises_); }
    QFuture<bool> deleteEntry(const QString &) override { return pending(boolPromises_); }

private:
    template <typename T>
    static QFuture<T> pending(std::list<QPromise<T>> &promises)
    {
        QPromise<T> &promise = promises.emplace_back();
        promise.start();
        return promise.future();
    }
    std::list<QPromise<bool>> boolPromises_;
    std::list<QPromise<std::optional<QString>>> readPromises_;
};
