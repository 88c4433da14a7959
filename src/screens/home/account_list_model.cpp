/*
 * Serves the account addresses as rows and lets update() replace them along with the active
 * address. Rows are brought up to date first and the active mark second, so the row numbers
 * signalled for the mark belong to the new list.
 */
#include "screens/home/account_list_model.h"

int AccountListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_accounts.size());
}

QVariant AccountListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_accounts.size()) return {};
    const QString &address = m_accounts[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case AddressRole: return address;
    case ActiveRole: return address == m_active;  // exact, as written
    // HomeState::chooseAccountMenuValue() strips this same prefix, so the two texts must change
    // together.
    case ValueRole: return QStringLiteral("__account__:") + address;
    default: return {};
    }
}

QHash<int, QByteArray> AccountListModel::roleNames() const
{
    return {{AddressRole, "address"}, {ActiveRole, "active"}, {ValueRole, "value"}};
}

void AccountListModel::update(const QStringList &accounts, const QString &activeAccount)
{
    const int before = count();
    const auto same = [](const QString &address) { return address; };
    updateRows(m_accounts, accounts, same, same);
    // Passing from A to B redraws just the rows holding A or B, and of them only ActiveRole.
    if (activeAccount != m_active) {
        const QString previous = m_active;
        m_active = activeAccount;
        for (int row = 0; row < m_accounts.size(); ++row)
            if (m_accounts[row] == previous || m_accounts[row] == activeAccount)
                emit dataChanged(index(row), index(row), {ActiveRole});
    }
    if (count() != before) emit countChanged();
}
