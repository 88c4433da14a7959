/*
 * Turns the controller's calls into state and signals for the views, and the views' answers back
 * into results the controller awaits. Questions and searches each park a coroutine on a QPromise,
 * which a view call or setShown(false) later completes. While the screen is not shown, requests
 * are dropped or answered as dismissed at once. Deferred callbacks run after a swapped frame, or
 * by timer when no frame comes.
 */
#include "screens/shell/screen_bridge.h"

#include "sending/composer_draft.h"

#include <QCoro/QCoroFuture>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace {
ScreenBridge *g_instance = nullptr;
// One code per outcome of a question, used by the views and inside the promise; askConfirmation()
// maps 1 to true, 0 to false and the rest to nullopt.
constexpr int answerConfirm = 1;
constexpr int answerCancel = 0;
constexpr int answerDismissed = -1;
} // namespace

ScreenBridge::ScreenBridge(QObject *parent) : QObject(parent)
{
    m_frameFallback.setSingleShot(true);
    m_frameFallback.setInterval(2000);
    connect(&m_frameFallback, &QTimer::timeout, this, &ScreenBridge::runFrameCallbacks);
}

ScreenBridge::~ScreenBridge()
{
    // Completes whatever is still awaited, so no coroutine stays suspended on a promise that goes
    // with the bridge.
    setShown(false);
    // Another bridge may have been installed since; its registration is left alone.
    if (g_instance == this) g_instance = nullptr;
}

ScreenBridge *ScreenBridge::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    // The session owns the bridge through a unique_ptr, so the QML engine must not delete it as
    // well.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void ScreenBridge::setInstance(ScreenBridge *bridge) { g_instance = bridge; }

void ScreenBridge::setWindow(QQuickWindow *window)
{
    if (m_window) disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window) return;
    // frameSwapped may come from the render thread: queue it to this thread.
    connect(window, &QQuickWindow::frameSwapped, this, &ScreenBridge::runFrameCallbacks, Qt::QueuedConnection);
    // Callbacks requested earlier are still waiting, so the new window is asked for a frame.
    if (m_frameRequested) window->update();
}

void ScreenBridge::setShown(bool shown)
{
    // Set before anything is resolved, so code resumed by the answers finds the screen gone and
    // cannot open something new.
    m_shown = shown;
    // Each resolve below moves the next waiting question up, hence the loop: one shown and two
    // waiting take three rounds.
    if (shown) return;
    while (m_confirmation) resolveConfirmation(std::nullopt);
    resolveSearch({});
    m_snackBar.clear();
    m_frameCallbacks.clear();
    m_frameRequested = false;
    m_frameFallback.stop();
    m_routes.clear();
    emit routesChanged();
}

void ScreenBridge::showSnackBar(const QString &text, SnackEntry entry, std::chrono::milliseconds duration,
                                std::optional<SnackAction> action)
{
    if (!m_shown) return;
    m_snackBar.show(text, entry, duration, std::move(action));
}

void ScreenBridge::hideCurrentSnackBar() { m_snackBar.hideCurrent(); }

QVariantMap ScreenBridge::confirmation() const
{
    if (!m_confirmation) return {};
    const Confirmation &c = m_confirmation->confirmation;
    return {{QStringLiteral("icon"), c.icon},
            {QStringLiteral("title"), c.title},
            {QStringLiteral("text"), c.text},
            {QStringLiteral("cancelLabel"), c.cancelLabel},
            {QStringLiteral("confirmLabel"), c.confirmLabel}};
}

QCoro::Task<std::optional<bool>> ScreenBridge::askConfirmation(Confirmation confirmation)
{
    if (!m_shown) co_return std::nullopt;
    // Shared between this coroutine and the pending entry, which is moved from the queue to the
    // shown place.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    QFuture<int> answer = promise->future();
    PendingConfirmation pending{std::move(confirmation), promise};
    if (m_confirmation) {
        m_waitingConfirmations.push_back(std::move(pending));
    } else {
        m_confirmation = std::move(pending);
        emit confirmationChanged();
    }
    const int code = co_await answer;
    if (code == answerConfirm) co_return true;
    if (code == answerCancel) co_return false;
    co_return std::nullopt;
}

void ScreenBridge::answerConfirmation(int answer)
{
    if (answer == answerConfirm) resolveConfirmation(true);
    else if (answer == answerCancel) resolveConfirmation(false);
    else resolveConfirmation(std::nullopt);
}

// Moves the next question up before the answer is delivered. With A shown and B, C waiting,
// answering A shows B, leaves C queued and only then completes A's promise. With nothing pending,
// a late or repeated answer is ignored.
void ScreenBridge::resolveConfirmation(std::optional<bool> answer)
{
    if (!m_confirmation) return;
    PendingConfirmation done = std::move(*m_confirmation);
    m_confirmation.reset();
    if (!m_waitingConfirmations.empty()) {
        m_confirmation = std::move(m_waitingConfirmations.front());
        m_waitingConfirmations.pop_front();
    }
    emit confirmationChanged();
    done.promise->addResult(answer ? (*answer ? answerConfirm : answerCancel) : answerDismissed);
    done.promise->finish();
}

void ScreenBridge::showAccountSheet(std::optional<QString> initialEmail)
{
    if (!m_shown) return;
    emit accountSheetRequested(initialEmail.value_or(QString()));
}

void ScreenBridge::openComposer(MessageRef replyTo)
{
    if (!m_shown) return;
    // Stored before the signal, so whoever handles it reads the right target. A null reference
    // overwrites an earlier reply and gives an empty composer.
    m_composerReplyTo = std::move(replyTo);
    emit composerRequested();
}

void ScreenBridge::openAccountManager()
{
    if (m_shown) emit accountManagerRequested();
}

double ScreenBridge::windowWidth() const { return m_window ? m_window->width() : 0.0; }

void ScreenBridge::pushMessagePage(MessageRef message)
{
    if (!m_shown || !message) return;
    m_messagePages.append(message);
    // Without a factory, or when it returns null, no page is requested.
    QObject *reader = m_makePageReader ? m_makePageReader(message) : nullptr;
    if (reader) emit messagePageRequested(reader);
}

QCoro::Task<MessageRef> ScreenBridge::showSearch(MessageList messages, QString folderName)
{
    if (!m_shown) co_return MessageRef{};
    resolveSearch({});  // one search page at a time
    auto promise = std::make_shared<QPromise<MessageRef>>();
    promise->start();
    QFuture<MessageRef> chosen = promise->future();
    m_searchPromise = promise;
    m_search = std::make_unique<SearchSession>(std::move(messages), std::move(folderName));
    emit searchChanged();
    const MessageRef result = co_await chosen;
    co_return result;
}

void ScreenBridge::chooseSearchResult(int row)
{
    if (!m_search) return;
    const MessageRef chosen = m_search->results()->messageAt(row);
    if (!chosen || !isDraftMessage(*chosen)) {
        // A row without a message also ends here, and the search then answers with no choice.
        resolveSearch(chosen);
        return;
    }
    // A draft opens in the composer, as its row does: the search ends
    // without a choice for the reader.
    resolveSearch({});
    openComposer(chosen);
}

void ScreenBridge::closeSearch() { resolveSearch({}); }

void ScreenBridge::resolveSearch(MessageRef chosen)
{
    if (!m_searchPromise) return;
    // Taken out of the member first, so a nested call finds no promise and the same search cannot
    // be answered twice.
    auto promise = std::move(m_searchPromise);
    m_searchPromise.reset();
    // The session stays readable until the page has gone.
    // The closed session stays alive until the next search: the page may
    // still be leaving the screen.
    if (m_search) m_closedSearch = std::move(m_search);
    emit searchChanged();
    promise->addResult(chosen);
    promise->finish();
}

void ScreenBridge::routeOpened(QObject *route)
{
    if (!route) return;
    // A route reported twice moves to the top instead of being listed twice.
    m_routes.removeAll(route);
    m_routes.append(route);
    emit routesChanged();
}

void ScreenBridge::routeClosed(QObject *route)
{
    // A route closed through closeTopmost() has already left the list, so its own report changes
    // nothing and emits nothing.
    if (m_routes.removeAll(route) > 0) emit routesChanged();
}

bool ScreenBridge::closeTopmost()
{
    while (!m_routes.isEmpty()) {
        // Routes deleted without a report leave null pointers here; they are dropped until a live
        // one is found.
        QPointer<QObject> top = m_routes.takeLast();
        emit routesChanged();
        if (!top) continue;
        QMetaObject::invokeMethod(top, "close");
        return true;
    }
    return false;
}

void ScreenBridge::closeTopmostRoute() { closeTopmost(); }

void ScreenBridge::runAfterFrame(std::function<void()> callback)
{
    m_frameCallbacks.push_back(std::move(callback));
    // One request serves all callbacks registered before the next frame.
    if (m_frameRequested) return;
    m_frameRequested = true;
    if (m_window) {
        // The next drawn frame runs them; a window that draws nothing for a
        // long while (hidden, minimised) must not hold them back for ever.
        m_window->update();
        m_frameFallback.start();
    } else {
        // With no window to draw, the callbacks run on the next pass of the event loop, never
        // inside this call.
        QTimer::singleShot(0, this, &ScreenBridge::runFrameCallbacks);
    }
}

void ScreenBridge::runFrameCallbacks()
{
    m_frameRequested = false;
    m_frameFallback.stop();
    // The list is moved out and the flag cleared first, so a callback may call runAfterFrame()
    // again; its new entry waits for another frame. When both frame and fallback arrive, the later
    // one finds an empty list.
    auto callbacks = std::move(m_frameCallbacks);
    m_frameCallbacks.clear();
    for (auto &callback : callbacks) callback();
}
