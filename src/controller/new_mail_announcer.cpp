/*
 * Counts the mail that arrives while the window is inactive and shows one desktop notice per
 * batch, with texts built by noticeFor. The count feeds windowTitle and is cleared once
 * setWindowActive reports the window active. A click on the notice comes back as openRequested
 * with the server key of the newest arrival.
 */
#include "controller/new_mail_announcer.h"

#include "storage/stored_message.h"

#include <QPointer>

#include <algorithm>

namespace {

// The list must not be empty, since the end iterator would be dereferenced; both callers return
// early on an empty list. On equal UIDs the first message wins.
const MailMessage &newest(const QList<MailMessage> &messages)
{
    return *std::max_element(messages.begin(), messages.end(),
                             [](const MailMessage &a, const MailMessage &b) { return a.uid < b.uid; });
}

QString senderOf(const MailMessage &message)
{
    const QString name = message.sender.trimmed();
    return name.isEmpty() ? message.senderEmail.trimmed() : name;
}

} // namespace

NewMailAnnouncer::NewMailAnnouncer(std::shared_ptr<DesktopNotifier> notifier, QObject *parent)
    : QObject(parent), m_notifier(std::move(notifier))
{
}

void NewMailAnnouncer::setWindowActive(bool active)
{
    m_windowActive = active;
    if (active && m_unseen != 0) {
        m_unseen = 0;
        emit unseenCountChanged();
    }
}

QString NewMailAnnouncer::windowTitle() const
{
    return m_unseen > 0 ? QStringLiteral("TAVRIMAIL (%1)").arg(m_unseen) : QStringLiteral("TAVRIMAIL");
}

QString NewMailAnnouncer::escapeMarkup(const QString &text)
{
    QString escaped = text;
    // The ampersand goes first: replaced last, it would escape again the ampersands that the other
    // two replacements insert.
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return escaped;
}

NewMailNotice NewMailAnnouncer::noticeFor(const QList<MailMessage> &arrivals)
{
    if (arrivals.isEmpty()) return {};
    const MailMessage &latest = newest(arrivals);
    if (arrivals.size() == 1) {
        const QString subject = latest.subject.trimmed();
        return {senderOf(latest), escapeMarkup(subject.isEmpty() ? QStringLiteral("(sem assunto)") : subject)};
    }
    return {QStringLiteral("%1 novos emails").arg(arrivals.size()), escapeMarkup(senderOf(latest))};
}

void NewMailAnnouncer::announce(const QList<MailMessage> &arrivals)
{
    if (arrivals.isEmpty() || m_windowActive) return;
    m_unseen += int(arrivals.size());
    emit unseenCountChanged();
    if (!m_notifier) return;
    const QString key = mailMessageServerKey(newest(arrivals));
    QPointer<NewMailAnnouncer> self(this);
    // The click may come after the announcer is gone, hence the guarded pointer and the key held
    // by value.
    m_notifier->show(noticeFor(arrivals), [self, key] {
        if (self) emit self->openRequested(key);
    });
}
