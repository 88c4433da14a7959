#pragma once

// Drives the real home screen under Xvfb: the real QML module, bridge,
// controller and models over the controller's fakes (mail server, storage,
// sender) and a fake theme store. Finds items by objectName (popups too),
// clicks, long-presses, swipes and types like a user, and fails the test on
// any QML warning.

#include "controller/controller_fakes.h"
#include "harness/screen_test_support.h"
#include "screens/home/home_state.h"
#include "screens/shell/home_screen_session.h"
#include "screens/shell/screen_bridge.h"
#include "screens/shell/theme_mode_store.h"
#include "screens/shell/theme_state.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

struct FakeThemeStore : ThemeModeStore {
    std::optional<QString> stored;
    QStringList writes;
    int reads = 0;
    QCoro::Task<std::optional<QString>> readThemeMode() override
    {
        ++reads;
        co_return stored;
    }
    QCoro::Task<bool> writeThemeMode(QString name) override
    {
        writes.append(name);
        stored = name;
        co_return true;
    }
};

// Collects QML warnings (and every other warning) while a test runs.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    QStringList warnings() const;

private:
    QtMessageHandler m_previous;
};

class HomeScreenTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Accounts with passwords, their messages in the active account's list.
    void restoreWith(QStringList accounts, QList<MailMessage> messages, QString active = {});
    // Builds and shows the home screen at `size`; waits until the state is
    // restored unless told otherwise.
    void start(QSize size = {1280, 800}, bool waitRestored = true);
    void resize(int width, int height = 800);

    // The session driven: the one start() built, or one built elsewhere
    // (the application's composition in the end-to-end test).
    HomeScreenSession *activeSession() const { return externalSession ? externalSession : session.get(); }
    QQuickWindow *window() const { return activeSession()->window(); }
    HomeState *home() const { return activeSession()->home(); }
    MailboxController *controller() const { return activeSession()->controller(); }

    // The visible item (or popup content) with this objectName, or null.
    QObject *find(const QString &name, bool mustBeVisible = true) const;
    QQuickItem *item(const QString &name) const;
    QList<QQuickItem *> findAll(const QString &prefix) const;
    bool waitFor(const QString &name, int timeoutMs = 3000) const;
    bool waitGone(const QString &name, int timeoutMs = 3000) const;

    void click(QQuickItem *item);
    void click(const QString &name);
    void longPress(QQuickItem *item);
    void swipe(QQuickItem *item, double dx);
    void typeText(const QString &text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Waits for a popup with this objectName to be fully open.
    bool waitOpened(const QString &name, int timeoutMs = 3000) const;
    bool waitClosed(const QString &name, int timeoutMs = 3000) const;
    QImage screenshot(const QString &name);

    QString textOf(const QString &name) const;

    std::shared_ptr<FakeMailboxStorage> storage = std::make_shared<FakeMailboxStorage>();
    std::shared_ptr<FakeMailServer> server = std::make_shared<FakeMailServer>();
    std::shared_ptr<FakeMailSender> sender = std::make_shared<FakeMailSender>();
    std::shared_ptr<FakeThemeStore> themeStore = std::make_shared<FakeThemeStore>();
    std::shared_ptr<FilePicker> filePicker;  // none: the system's dialogs
    std::function<QDateTime()> listClock;
    QString windowStatePath;  // empty: the window's geometry is not remembered
    // Saved attachments and the copies handed to the system's opener go
    // below this directory, never into the user's own folders.
    QTemporaryDir attachmentFiles;
    QString downloadsPath() const { return attachmentFiles.filePath(QStringLiteral("Downloads")); }
    std::unique_ptr<WarningCollector> warnings;
    std::unique_ptr<HomeScreenSession> session;
    HomeScreenSession *externalSession = nullptr;
};

// A message as fetched into "Entrada" (or `folder`), with a date today.
MailMessage screenMessage(qint64 uid, QString sender, QString subject, QString preview,
                          QString folder = FolderNames::inbox, bool unread = false);
