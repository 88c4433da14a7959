/*
 * Shows the home screen in a window and drives it with synthetic mouse and key events.
 * restoreWith() fills the fake storage first; start() then installs the warning collector, builds
 * the session over the fakes and waits for the window. Lookups walk the live object tree by
 * objectName, and clicks land at the scene position of the item found. TearDown() destroys the
 * session, then turns collected warnings into a failure. Qt's message handler is a plain function,
 * so the collected list and the previous handler are globals shared by successive collectors,
 * which must not overlap.
 */
#include "harness/home_screen_harness.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

// Guards g_warnings, because Qt calls the message handler on whichever thread logs.
QMutex g_warningsLock;
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        QMutexLocker lock(&g_warningsLock);
        g_warnings.append(message);
    }
    // Forwarded after the lock's scope has ended, so the previous handler never runs while the
    // mutex is held. The pointer is null until the first collector has stored it.
    if (g_previousHandler) g_previousHandler(type, context, message);
}

// QQuickItem::isVisible() is the effective visibility, so an item under a hidden parent counts as
// hidden. Other objects, such as popups, are judged by their "visible" property, and those without
// one count as shown.
bool isShownObject(QObject *object)
{
    if (auto *item = qobject_cast<QQuickItem *>(object)) return item->isVisible();
    const QVariant visible = object->property("visible");
    return !visible.isValid() || visible.toBool();
}

// Breadth-first walk from `root`; `visit` returns false to stop it.
template <typename Visit>
void walk(QObject *root, Visit visit)
{
    // An item is often reached twice, as QObject child and as visual child. Without this set it
    // would be visited twice, and findAll() would list it twice.
    QSet<QObject *> seen;
    QList<QObject *> pending{root};
    while (!pending.isEmpty()) {
        QObject *object = pending.takeFirst();
        if (!object || seen.contains(object)) continue;
        seen.insert(object);
        if (!visit(object)) return;
        for (QObject *child : object->children()) pending.append(child);
        if (auto *item = qobject_cast<QQuickItem *>(object))
            for (QQuickItem *child : item->childItems()) pending.append(child);
        if (auto *window = qobject_cast<QQuickWindow *>(object)) pending.append(window->contentItem());
    }
}

} // namespace

WarningCollector::WarningCollector()
{
    {
        // Cleared before the handler is installed, so warnings from an earlier test are not
        // charged to this one.
        QMutexLocker lock(&g_warningsLock);
        g_warnings.clear();
    }
    m_previous = qInstallMessageHandler(collectWarnings);
    g_previousHandler = m_previous;
}

WarningCollector::~WarningCollector() { qInstallMessageHandler(m_previous); }

QStringList WarningCollector::warnings() const
{
    QMutexLocker lock(&g_warningsLock);
    return g_warnings;
}

MailMessage screenMessage(qint64 uid, QString sender, QString subject, QString preview, QString folder, bool unread)
{
    MailMessage message;
    message.uid = uid;
    // Has to come before `folder` is moved from on the next line.
    message.mailbox = folder == FolderNames::spam ? QStringLiteral("Junk") : QStringLiteral("INBOX");
    message.folder = std::move(folder);
    message.sender = std::move(sender);
    message.senderEmail = QStringLiteral("m%1@example.com").arg(uid);
    message.subject = std::move(subject);
    message.preview = std::move(preview);
    // Copied from the member, since the parameter has already been moved from.
    message.body = message.preview;
    message.unread = unread;
    message.time = QStringLiteral("09:%1").arg(uid % 60, 2, 10, QLatin1Char('0'));
    return message;
}

void HomeScreenTest::TearDown()
{
    // Destroyed while the collector is still installed, so warnings raised during destruction
    // count too. Both pointers end up null, which makes a second call do nothing.
    session.reset();
    if (warnings) {
        const QStringList seen = warnings->warnings();
        warnings.reset();
        EXPECT_TRUE(seen.isEmpty()) << "warnings while the screen ran:\n" << seen.join('\n').toStdString();
    }
}

// Call before start(). An empty `active` selects the first account; the messages go both under
// that account's key and into the current list. Entries are added to what storage already holds,
// so reuse within a test needs `toRestore` reset first.
void HomeScreenTest::restoreWith(QStringList accounts, QList<MailMessage> messages, QString active)
{
    SavedState &state = storage->toRestore.state;
    state.accounts = accounts;
    if (!accounts.isEmpty()) state.activeAccount = active.isEmpty() ? accounts.first() : active;
    for (const QString &account : accounts) state.passwords.insert(accountKey(account), QStringLiteral("senha"));
    if (state.activeAccount) state.accountMessages.insert(accountKey(*state.activeAccount), messages);
    state.messages = messages;
}

void HomeScreenTest::start(QSize size, bool waitRestored)
{
    // Installed before the session exists, so warnings from loading the QML are caught.
    warnings = std::make_unique<WarningCollector>();
    HomeScreenParts parts;
    parts.imapClient = server;
    parts.storage = storage;
    parts.mailSender = sender;
    parts.fileOpener = std::make_shared<RecordingFileOpener>();
    // Copied into a local so the lambda holds its own string instead of the fixture.
    const QString files = attachmentFiles.path();
    parts.standardLocations = [files](QStandardPaths::StandardLocation location) {
        return QDir(files).filePath(location == QStandardPaths::DownloadLocation ? QStringLiteral("Downloads")
                                                                                  : QStringLiteral("Documents"));
    };
    parts.temporaryBase = QDir(files).filePath(QStringLiteral("tmp"));
    parts.themeStore = themeStore;
    parts.themeTransition = std::chrono::milliseconds(0);
    parts.listClock = listClock;
    parts.syncPagePause = std::chrono::milliseconds(0);
    parts.initialSize = size;
    parts.windowStatePath = windowStatePath;
    parts.filePicker = filePicker;
    session = std::make_unique<HomeScreenSession>(std::move(parts));
    ASSERT_TRUE(session->start());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    // Shortcuts need the window to be the active one.
    window()->requestActivate();
    QTest::qWaitForWindowActive(window());
    if (waitRestored) ASSERT_TRUE(QTest::qWaitFor([this] { return home()->restored(); }, 5000));
    QTest::qWait(50);
}

void HomeScreenTest::resize(int width, int height)
{
    window()->resize(width, height);
    QTest::qWaitFor([&] { return window()->width() == width; }, 2000);
    QTest::qWait(100);
}

QObject *HomeScreenTest::find(const QString &name, bool mustBeVisible) const
{
    QObject *found = nullptr;
    walk(window(), [&](QObject *object) {
        if (object->objectName() == name && (!mustBeVisible || isShownObject(object))) {
            found = object;
            return false;
        }
        return true;
    });
    return found;
}

QQuickItem *HomeScreenTest::item(const QString &name) const { return qobject_cast<QQuickItem *>(find(name)); }

// Results come in tree order, not screen order; sort by position where order matters.
QList<QQuickItem *> HomeScreenTest::findAll(const QString &prefix) const
{
    QList<QQuickItem *> items;
    walk(window(), [&](QObject *object) {
        auto *quickItem = qobject_cast<QQuickItem *>(object);
        if (quickItem && quickItem->isVisible() && object->objectName().startsWith(prefix)) items.append(quickItem);
        return true;
    });
    return items;
}

bool HomeScreenTest::waitFor(const QString &name, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return find(name) != nullptr; }, timeoutMs);
}

// Met when the item is hidden as well as when it is destroyed.
bool HomeScreenTest::waitGone(const QString &name, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return find(name) == nullptr; }, timeoutMs);
}

// A popup's "opened" turns true only once its enter transition has finished, so clicks sent
// afterwards do not hit a moving target.
bool HomeScreenTest::waitOpened(const QString &name, int timeoutMs) const
{
    return QTest::qWaitFor(
        [&] {
            QObject *popup = find(name, false);
            return popup && popup->property("opened").toBool();
        },
        timeoutMs);
}

bool HomeScreenTest::waitClosed(const QString &name, int timeoutMs) const
{
    return QTest::qWaitFor(
        [&] {
            QObject *popup = find(name, false);
            return !popup || !popup->property("visible").toBool();
        },
        timeoutMs);
}

void HomeScreenTest::click(QQuickItem *target)
{
    ASSERT_NE(target, nullptr);
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::qWait(30);
}

void HomeScreenTest::click(const QString &name)
{
    QQuickItem *target = item(name);
    ASSERT_NE(target, nullptr) << "no visible item " << name.toStdString();
    click(target);
}

// The 1100 ms hold exceeds Qt's default press-and-hold interval of 800 ms.
void HomeScreenTest::longPress(QQuickItem *target)
{
    ASSERT_NE(target, nullptr);
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::qWait(1100);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::qWait(30);
}

void HomeScreenTest::swipe(QQuickItem *target, double dx)
{
    ASSERT_NE(target, nullptr);
    const QPointF start = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, start.toPoint());
    const int steps = 12;
    // Moves in small steps so drag handlers see a gradual gesture: a `dx` of 240 gives twelve
    // moves of 20 pixels. A negative `dx` swipes left.
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(window(), (start + QPointF(dx * i / steps, 0)).toPoint(), 16);
    }
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, (start + QPointF(dx, 0)).toPoint(), 16);
    QTest::qWait(400);
}

// The window passes keys to the item with active focus, so click the field first.
void HomeScreenTest::typeText(const QString &text)
{
    // One key event per character, carrying the text (accents included).
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QGuiApplication::sendEvent(window(), &press);
        QGuiApplication::sendEvent(window(), &release);
    }
    QTest::qWait(30);
}

void HomeScreenTest::key(Qt::Key k, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window(), k, modifiers);
    QTest::qWait(30);
}

QImage HomeScreenTest::screenshot(const QString &name)
{
    QTest::qWait(300);
    return saveScreenshot(window(), name);
}

QString HomeScreenTest::textOf(const QString &name) const
{
    QObject *object = find(name);
    return object ? object->property("text").toString() : QString();
}
