#pragma once

// The configured accounts for the account menu, in order, with the active
// one marked. Follows the account list by difference.

#include "screens/controls/diffable_list_model.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

class AccountListModel : public DiffableListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { AddressRole = Qt::UserRole + 1, ActiveRole, ValueRole };
    Q_ENUM(Role)

    using DiffableListModel::DiffableListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_accounts.size()); }
    void update(const QStringList &accounts, const QString &activeAccount);

signals:
    void countChanged();

private:
    QStringList m_accounts;
    QString m_active;
};
