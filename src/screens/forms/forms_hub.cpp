/*
 * Holds the one hub that QML and C++ share, and carries the message being answered from the
 * request to the composer that opens.
 */
#include "screens/forms/forms_hub.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <utility>

namespace {
FormsHub *g_instance = nullptr;
}

FormsHub::FormsHub(FormServices services, std::function<void()> openComposerSheet, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_openComposerSheet(std::move(openComposerSheet))
{
}

FormsHub::~FormsHub()
{
    // A hub that was already replaced must not clear its successor.
    if (g_instance == this) g_instance = nullptr;
}

FormsHub *FormsHub::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    // The engine would otherwise take ownership of the singleton and delete it.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void FormsHub::setInstance(FormsHub *hub) { g_instance = hub; }

FormsHub *FormsHub::instance() { return g_instance; }

void FormsHub::openComposer(MessageRef replyTo)
{
    // Stored before the sheet opens, so the composer finds it; an empty reference replaces any
    // earlier reply.
    m_pendingReply = std::move(replyTo);
    if (m_openComposerSheet) m_openComposerSheet();
}

MessageRef FormsHub::takeComposerReply() { return std::exchange(m_pendingReply, MessageRef{}); }

void FormsHub::replyToSelectedMessage()
{
    if (!m_services.controller) return;
    if (const MessageRef selected = m_services.controller->state().selectedMessage) openComposer(selected);
}
