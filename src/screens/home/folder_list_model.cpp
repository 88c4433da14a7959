/*
 * Pairs each entry of MailFolder::all() with a message count and marks one folder name as
 * selected. Rows are not inserted or removed here: update() compares new counts and selection with
 * the stored ones and signals only the roles that differ, while data() answers from the stored
 * values.
 */
#include "screens/home/folder_list_model.h"

#include "records/mail_records.h"

// One zero per folder, because update() indexes m_counts by folder row and needs each slot to
// exist.
FolderListModel::FolderListModel(QObject *parent)
    : QAbstractListModel(parent), m_counts(MailFolder::all().size(), 0), m_selected(FolderNames::inbox)
{
}

int FolderListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(MailFolder::all().size());
}

QString FolderListModel::badgeAccessibleName(int count, const QString &folderName)
{
    return QString::number(count) + QStringLiteral(" emails em ") + folderName;
}

QVariant FolderListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const MailFolder &folder = MailFolder::all()[index.row()];
    const int count = m_counts.value(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return folder.name;
    case IconRole: return folder.icon;
    case CountRole: return count;
    case SelectedRole: return folder.name == m_selected;
    case BadgeAccessibleNameRole: return badgeAccessibleName(count, folder.name);
    default: return {};
    }
}

QHash<int, QByteArray> FolderListModel::roleNames() const
{
    return {{NameRole, "folderName"},
            {IconRole, "iconName"},
            {CountRole, "count"},
            {SelectedRole, "selected"},
            {BadgeAccessibleNameRole, "badgeName"}};
}

void FolderListModel::update(const FolderCounts &counts, const QString &selectedFolder)
{
    const QList<MailFolder> &folders = MailFolder::all();
    const QString previousSelection = m_selected;
    m_selected = selectedFolder;
    for (int row = 0; row < folders.size(); ++row) {
        // A folder absent from counts gets 0; if a name occurs twice, the last entry wins.
        int count = 0;
        for (const auto &entry : counts)
            if (entry.first == folders[row].name) count = entry.second;
        const bool countChanged = count != m_counts[row];
        // True only for a row that gains or loses the mark: from inbox to archive, inbox gives
        // true != false, an uninvolved row false != false.
        const bool selectionChanged =
            (folders[row].name == previousSelection) != (folders[row].name == selectedFolder);
        m_counts[row] = count;
        QList<int> roles;
        // The badge name contains the count, so both roles go stale together.
        if (countChanged) roles << CountRole << BadgeAccessibleNameRole;
        if (selectionChanged) roles << SelectedRole;
        if (!roles.isEmpty()) emit dataChanged(index(row), index(row), roles);
    }
}
