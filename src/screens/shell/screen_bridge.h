#pragma once

// The home screen as the controller sees it, implemented for the QML views
// (the singleton `Bridge` of module Tavrimail). It owns what lives between
// the controller and the views: snack bars, the pending confirmation, the
// search page's session, the stack of open routes (sheets, dialogs, pages)
// and the frame callbacks. Every awaited answer resolves exactly once: by the
// user's choice, by dismissing (Esc, a tap outside) or when the screen goes.
//
// Features built on top of the home screen enter through the seams below
// (account sheet, account manager, composer, message page): each is a named
// entry point that emits a signal the views answer.

#include "screen_interface/home_screen.h"
#include "screens/list/search_session.h"
#include "screens/shell/snack_bar_queue.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;
class QQuickWindow;

class ScreenBridge : public QObject, public MailHomeScreen {
    Q_OBJECT
    QML_NAMED_ELEMENT(Bridge)
    QML_SINGLETON
    Q_PROPERTY(SnackBarQueue *snackBar READ snackBar CONSTANT)
    Q_PROPERTY(bool confirmationPending READ confirmationPending NOTIFY confirmationChanged)
    Q_PROPERTY(QVariantMap confirmation READ confirmation NOTIFY confirmationChanged)
    Q_PROPERTY(SearchSession *search READ search NOTIFY searchChanged)
    Q_PROPERTY(int routeCount READ routeCount NOTIFY routesChanged)

public:
    // No default constructor: QML must take the instance the session installs.
    explicit ScreenBridge(QObject *parent);
    ~ScreenBridge() override;

    static ScreenBridge *create(QQmlEngine *, QJSEngine *);
    static void setInstance(ScreenBridge *bridge);

    void setWindow(QQuickWindow *window);
    // The screen is shown once the views are up; setting false resolves every
    // pending answer as dismissed and drops the snack bars.
    void setShown(bool shown);

    // MailHomeScreen
    bool isShown() const override { return m_shown; }
    void showSnackBar(const QString &text, SnackEntry entry, std::chrono::milliseconds duration,
                      std::optional<SnackAction> action) override;
    void hideCurrentSnackBar() override;
    QCoro::Task<std::optional<bool>> askConfirmation(Confirmation confirmation) override;
    void showAccountSheet(std::optional<QString> initialEmail) override;
    double windowWidth() const override;
    void pushMessagePage(MessageRef message) override;
    QCoro::Task<MessageRef> showSearch(MessageList messages, QString folderName) override;
    void closeTopmostRoute() override;
    void runAfterFrame(std::function<void()> callback) override;

    // Seams of the sheets and pages built on top of the home screen. The
    // composer opens empty, or as a reply to `replyTo`.
    void openComposer(MessageRef replyTo = {});
    MessageRef composerReplyTo() const { return m_composerReplyTo; }
    // Makes the reader of each message page pushed from now on.
    void setMessagePageReaders(std::function<QObject *(MessageRef)> makeReader)
    {
        m_makePageReader = std::move(makeReader);
    }
    void openAccountManager();

    SnackBarQueue *snackBar() { return &m_snackBar; }
    bool confirmationPending() const { return bool(m_confirmation); }
    QVariantMap confirmation() const;
    SearchSession *search() const { return m_search.get(); }
    int routeCount() const { return int(m_routes.size()); }

    // From the views.
    Q_INVOKABLE void answerConfirmation(int answer);  // 1 confirm, 0 cancel, -1 dismissed
    // A chosen draft opens in the composer and the search answers no choice.
    Q_INVOKABLE void chooseSearchResult(int row);
    Q_INVOKABLE void closeSearch();
    Q_INVOKABLE void routeOpened(QObject *route);
    Q_INVOKABLE void routeClosed(QObject *route);
    // Esc: closes the topmost route; false when there was none.
    Q_INVOKABLE bool closeTopmost();

signals:
    void confirmationChanged();
    void searchChanged();
    void routesChanged();
    void accountSheetRequested(const QString &initialEmail);
    void accountManagerRequested();
    void composerRequested();
    // The full-page reader below 680, with the reader state of its message.
    void messagePageRequested(QObject *reader);

private:
    void resolveConfirmation(std::optional<bool> answer);
    void resolveSearch(MessageRef chosen);
    void runFrameCallbacks();

    bool m_shown = false;
    QPointer<QQuickWindow> m_window;
    SnackBarQueue m_snackBar;

    struct PendingConfirmation {
        Confirmation confirmation;
        std::shared_ptr<QPromise<int>> promise;
    };
    std::optional<PendingConfirmation> m_confirmation;
    std::deque<PendingConfirmation> m_waitingConfirmations;

    std::unique_ptr<SearchSession> m_search;
    std::unique_ptr<SearchSession> m_closedSearch;
    std::shared_ptr<QPromise<MessageRef>> m_searchPromise;

    QList<QPointer<QObject>> m_routes;
    std::vector<std::function<void()>> m_frameCallbacks;
    bool m_frameRequested = false;
    QTimer m_frameFallback;
    MessageList m_messagePages;
    std::function<QObject *(MessageRef)> m_makePageReader;
    MessageRef m_composerReplyTo;
};
