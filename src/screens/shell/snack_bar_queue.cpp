#include "screens/shell/snack_bar_queue.h"

SnackBarQueue::SnackBarQueue(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackBarQueue::hideCurrent);
}

void SnackBarQueue::show(const QString &text, HomeScreen::SnackEntry entry, std::chrono::milliseconds duration,
                         std::optional<HomeScreen::SnackAction> action)
{
    if (entry == HomeScreen::SnackEntry::hideCurrentFirst && m_current) {
        // Hide without showing the next yet: the new bar joins the queue first.
        m_timer.stop();
        m_current.reset();
    }
    m_waiting.push_back({text, duration, std::move(action)});
    if (!m_current) showNext();
    else emit currentChanged();
}

void SnackBarQueue::hideCurrent()
{
    if (!m_current) return;
    m_timer.stop();
    m_current.reset();
    showNext();
}

void SnackBarQueue::triggerAction()
{
    if (!m_current || !m_current->action) return;
    // The action runs after the bar is gone, so it may show a new one.
    auto onPressed = std::move(m_current->action->onPressed);
    hideCurrent();
    if (onPressed) onPressed();
}

void SnackBarQueue::clear()
{
    m_timer.stop();
    m_current.reset();
    m_waiting.clear();
    emit currentChanged();
}

void SnackBarQueue::showNext()
{
    if (!m_waiting.empty()) {
        m_current = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (!m_current->action) m_timer.start(m_current->duration);
    }
    emit currentChanged();
}
