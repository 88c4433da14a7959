#pragma once

// What the home screen's views read and call (the singleton `Home` of module
// Tavrimail): the controller's fields as properties and list models, and its
// operations as invokable methods taking rows and names. The views never
// reach the controller itself; the rules the views follow (which folder offers
// load-more, when scrolling loads, what the account menu's values mean) live
// here so that they are tested without a window.

#include "controller/mailbox_controller.h"
#include "screens/home/account_list_model.h"
#include "screens/home/folder_list_model.h"
#include "screens/list/message_list_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class ScreenBridge;

class HomeState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Home)
    QML_SINGLETON
    Q_PROPERTY(bool restored READ restored NOTIFY restoredChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(bool accountConfigured READ accountConfigured NOTIFY changed)
    Q_PROPERTY(QString activeAccount READ activeAccount NOTIFY changed)
    Q_PROPERTY(QString activeAccountLabel READ activeAccountLabel NOTIFY changed)
    Q_PROPERTY(QString selectedFolderName READ selectedFolderName NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString selectedSubject READ selectedSubject NOTIFY changed)
    Q_PROPERTY(QString selectedSender READ selectedSender NOTIFY changed)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString accountsEntryTitle READ accountsEntryTitle NOTIFY changed)
    Q_PROPERTY(FolderListModel *folders READ folders CONSTANT)
    Q_PROPERTY(MessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(AccountListModel *accounts READ accounts CONSTANT)
    Q_PROPERTY(QStringList moveTargets READ moveTargets NOTIFY actionTargetChanged)

public:
    // Scrolling closer than this to the end of the list loads more.
    static constexpr double loadMoreDistance = 240;

    HomeState(MailboxController *controller, ScreenBridge *bridge, QObject *parent = nullptr,
              MessageListModel::Clock clock = {});
    ~HomeState() override;

    static HomeState *create(QQmlEngine *, QJSEngine *);
    static void setInstance(HomeState *state);

    bool restored() const;
    bool syncing() const;
    bool accountConfigured() const;
    QString activeAccount() const;
    QString activeAccountLabel() const;
    QString selectedFolderName() const;
    bool hasMore() const;
    bool hasSelection() const;
    QString selectedSubject() const;
    QString selectedSender() const;
    int selectedRow() const;
    QString emptyTitle() const;
    QString emptyText() const;
    QString accountsEntryTitle() const;
    FolderListModel *folders() { return &m_folders; }
    MessageListModel *messages() { return &m_messages; }
    AccountListModel *accounts() { return &m_accounts; }
    QStringList moveTargets() const;

    // Folders and rows.
    Q_INVOKABLE void selectFolder(const QString &name);
    Q_INVOKABLE void openRow(int row);
    Q_INVOKABLE void archiveRow(int row);
    Q_INVOKABLE void removeRow(int row);
    // The actions and move sheets act on the message whose row was long-pressed,
    // even when a synchronisation moves rows meanwhile.
    Q_INVOKABLE void beginRowActions(int row);
    Q_INVOKABLE void archiveActionTarget();
    Q_INVOKABLE void removeActionTarget();
    Q_INVOKABLE void moveActionTarget(const QString &folderName);

    // Synchronisation and the list's scrolling.
    Q_INVOKABLE void synchronize();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void listScrolled(double remainingBelow);
    Q_INVOKABLE void showSearch();

    // Accounts and the sheets of later features.
    Q_INVOKABLE void chooseAccountMenuValue(const QString &value);
    Q_INVOKABLE void addAccount();
    Q_INVOKABLE void manageAccounts();
    Q_INVOKABLE void accountsEntryPressed();
    Q_INVOKABLE void compose();

    Q_INVOKABLE QString folderIcon(const QString &name) const;

signals:
    void changed();
    void restoredChanged();
    void actionTargetChanged();

private:
    void refresh();

    QPointer<MailboxController> m_controller;
    ScreenBridge *m_bridge;
    FolderListModel m_folders;
    MessageListModel m_messages;
    AccountListModel m_accounts;
    MessageRef m_actionTarget;
    bool m_wasRestored = false;
};
