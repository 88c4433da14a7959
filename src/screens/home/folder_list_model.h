#pragma once

// The seven local folders of the rail with their message counts and the
// selected one. Counts and the selection change row by row.

#include "controller/folder_queries.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class FolderListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen")

public:
    enum Role { NameRole = Qt::UserRole + 1, IconRole, CountRole, SelectedRole, BadgeAccessibleNameRole };
    Q_ENUM(Role)

    explicit FolderListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void update(const FolderCounts &counts, const QString &selectedFolder);

    // "3 emails em Entrada"
    static QString badgeAccessibleName(int count, const QString &folderName);

private:
    QList<int> m_counts;
    QString m_selected;
};
