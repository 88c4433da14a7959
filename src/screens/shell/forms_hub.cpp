#include "screens/shell/forms_hub.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <utility>

namespace {
FormsHub *g_instance = nullptr;
}

FormsHub::FormsHub(FormServices services, std::function<void(MessageRef)> openComposerSheet,
                   std::function<MessageRef()> composerReply, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_openComposerSheet(std::move(openComposerSheet)),
      m_composerReply(std::move(composerReply))
{
}

FormsHub::~FormsHub()
{
    if (g_instance == this) g_instance = nullptr;
}

FormsHub *FormsHub::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void FormsHub::setInstance(FormsHub *hub) { g_instance = hub; }

FormsHub *FormsHub::instance() { return g_instance; }

void FormsHub::openComposer(MessageRef replyTo)
{
    if (m_openComposerSheet) m_openComposerSheet(std::move(replyTo));
}

MessageRef FormsHub::composerReply() const { return m_composerReply ? m_composerReply() : MessageRef{}; }

void FormsHub::replyToSelectedMessage()
{
    if (!m_services.controller) return;
    if (const MessageRef selected = m_services.controller->state().selectedMessage) openComposer(selected);
}
