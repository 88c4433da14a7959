#include "screens/reader/reader_hub.h"

#include "controller/mailbox_controller.h"
#include "screens/shell/screen_bridge.h"

#include <QJSEngine>
#include <stdexcept>
#include <QQmlEngine>

namespace {
ReaderHub *g_instance = nullptr;
}

// The initializer of m_pane calls actions(), which reads m_controller, m_bridge and m_reply, so
// those members must stay declared before m_pane.
ReaderHub::ReaderHub(MailboxController *controller, ScreenBridge *bridge, SharedImageStore images,
                     ReplyAction reply, QObject *parent)
    : QObject(parent), m_controller(controller), m_bridge(bridge), m_images(std::move(images)),
      m_reply(std::move(reply)), m_pane(new MessageReaderState(actions(), m_images, this))
{
    connect(controller, &MailboxController::stateChanged, this, &ReaderHub::followSelection);
    // The signal reports only later changes; a selection made before the hub existed is picked up
    // here.
    followSelection();
}

ReaderHub::~ReaderHub()
{
    stopAll();
    if (g_instance == this) g_instance = nullptr;
}

ReaderHub *ReaderHub::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    // An object returned from a singleton factory would otherwise belong to the engine, which
    // would delete it.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void ReaderHub::setInstance(ReaderHub *hub) { g_instance = hub; }

MessageReaderState::Actions ReaderHub::actions()
{
    // The QPointer turns null when the controller is destroyed, and each callback tests it before
    // use.
    QPointer<MailboxController> controller = m_controller;
    ScreenBridge *bridge = m_bridge;
    MessageReaderState::Actions a;
    a.loadDetails = [controller](MailMessage message) -> QCoro::Task<MailMessageDetails> {
        // Thrown inside a coroutine, this reaches the reader when it awaits the task, as a failed
        // load would.
        if (!controller) throw std::runtime_error("no controller");
        QCoro::Task<MailMessageDetails> load = controller->loadMessageDetails(std::move(message));
        co_return co_await std::move(load);
    };
    a.openAttachment = [controller](MailAttachment attachment) -> QCoro::Task<> {
        if (!controller) co_return;
        QCoro::Task<> open = controller->openAttachment(std::move(attachment));
        co_await std::move(open);
    };
    a.saveAttachment = [controller](MailAttachment attachment) -> QCoro::Task<> {
        if (!controller) co_return;
        QCoro::Task<std::optional<QString>> save = controller->downloadAttachment(std::move(attachment));
        co_await std::move(save);
    };
    a.saveAllAttachments = [controller](QList<MailAttachment> attachments) -> QCoro::Task<> {
        if (!controller) co_return;
        QCoro::Task<> save = controller->downloadAllAttachments(std::move(attachments));
        co_await std::move(save);
    };
    a.archive = [controller](MessageRef message) {
        if (controller && message) controller->archiveMessage(std::move(message));
    };
    a.reply = [bridge, reply = m_reply](MessageRef message) {
        // A reply action given at construction wins; the bridge is used only without one.
        if (reply) reply(std::move(message));
        else if (bridge) bridge->openComposer(std::move(message));
    };
    return a;
}

void ReaderHub::followSelection()
{
    // Runs for every state change, not just a new selection, and relies on setMessage to keep what
    // is loaded when the identity is the same.
    if (m_controller) m_pane->setMessage(m_controller->state().selectedMessage);
}

MessageReaderState *ReaderHub::openPage(MessageRef message)
{
    auto *reader = new MessageReaderState(actions(), m_images, this);
    reader->setMessage(std::move(message));
    reader->setShown(true);
    m_pages.append(reader);
    return reader;
}

// Ignores null and the pane, which must live as long as the hub. Deletion is deferred so that a
// QML handler calling this can finish first.
void ReaderHub::closePage(MessageReaderState *reader)
{
    if (!reader || reader == m_pane) return;
    m_pages.removeAll(reader);
    reader->setShown(false);
    reader->deleteLater();
}

void ReaderHub::setPaneShown(bool shown) { m_pane->setShown(shown); }

void ReaderHub::stopAll()
{
    m_pane->setShown(false);
    for (const QPointer<MessageReaderState> &page : std::as_const(m_pages))
        if (page) page->setShown(false);
}
