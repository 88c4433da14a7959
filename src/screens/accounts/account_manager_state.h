#pragma once

// The account manager sheet's state (`AccountManagerState` in QML): the
// accounts and the two settings as they were when the sheet opened, and its
// actions, each of which calls one controller operation. Switching and adding
// close the sheet first.

#include "screens/shell/forms_hub.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AccountManagerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(QString cacheSubtitle READ cacheSubtitle CONSTANT)
    Q_PROPERTY(QString cacheDialogText READ cacheDialogText CONSTANT)
    Q_PROPERTY(QString syncPeriodLabel READ syncPeriodLabel CONSTANT)
    Q_PROPERTY(QStringList syncPeriodLabels READ syncPeriodLabels CONSTANT)
    Q_PROPERTY(int syncPeriodIndex READ syncPeriodIndex CONSTANT)

public:
    explicit AccountManagerState(QObject *parent = nullptr);
    explicit AccountManagerState(FormServices services, QObject *parent = nullptr);

    // One map per account, in order: address, initial (the first grapheme,
    // upper-cased), active, subtitle.
    QVariantList rows() const;
    QString cacheSubtitle() const;
    QString cacheDialogText() const;
    QString syncPeriodLabel() const { return ::syncPeriodLabel(m_syncPeriod); }
    QStringList syncPeriodLabels() const;
    int syncPeriodIndex() const { return int(allSyncPeriods().indexOf(m_syncPeriod)); }

    // A tap on a row: switches unless it is the active account.
    Q_INVOKABLE void chooseAccount(const QString &address);
    Q_INVOKABLE void addAccount();
    Q_INVOKABLE void deleteAccount(const QString &address);
    Q_INVOKABLE void chooseSyncPeriod(int index);
    Q_INVOKABLE void useDefaultCacheDirectory();
    Q_INVOKABLE void selectCacheDirectory();
    Q_INVOKABLE void sheetClosed();

signals:
    void closeRequested();

private:
    QCoro::Task<void> runDelete(QString address);
    QCoro::Task<void> runSelectCacheDirectory();
    void requestClose();

    FormServices m_services;
    QStringList m_accounts;
    std::optional<QString> m_activeAccount;
    std::optional<QString> m_cacheDirectory;
    MailSyncPeriod m_syncPeriod = MailSyncPeriod::lastWeek;
    bool m_open = true;
};

// The first user-perceived character of `text`, upper-cased ("" for "").
QString firstGraphemeUpper(const QString &text);
