#pragma once

// The search page's data: the messages of one folder as they were when the
// page opened, the query typed there and the matches, which follow the query
// by difference.

#include "controller/folder_queries.h"
#include "screens/list/message_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class SearchSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the screen bridge")
    Q_PROPERTY(QString folderName READ folderName CONSTANT)
    Q_PROPERTY(QString fieldLabel READ fieldLabel CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(MessageListModel *results READ results CONSTANT)

public:
    SearchSession(MessageList messages, QString folderName, QObject *parent = nullptr);

    QString folderName() const { return m_folderName; }
    QString fieldLabel() const { return QStringLiteral("Buscar em ") + m_folderName; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    MessageListModel *results() { return &m_results; }

signals:
    void queryChanged();

private:
    FolderSearch m_search;
    QString m_folderName;
    QString m_query;
    MessageListModel m_results;
};
