// Message details on demand: the stored message rebuilt from its source with
// its attachments, and a message whose stored source was cut short fetched
// whole once and then served from a small cache.

#include "controller/mailbox_controller.h"
#include "controller/message_hydration.h"
#include "mime/body_text_checks.h"
#include "mime/attachment_discovery.h"
#include "storage/stored_message.h"
#include "text/off_thread.h"

#include <QCoro/QCoroFuture>

namespace {

// A message of many megabytes (a long body, base64 attachments) takes long
// enough to decode that the screen would freeze: the decoding runs on the
// thread pool and the reader awaits it. It reads only its own copies.
struct Hydrated {
    MailMessageDetails details;
    bool complete = false;
};

QFuture<Hydrated> hydrateOffThread(MailMessage message)
{
    return offthread::runPooled([message = std::move(message)] {
        Hydrated result;
        result.details.message = hydrateMailMessage(message);
        const QString source = result.details.message.rawBody;
        result.details.attachments = extractMailAttachments(source);
        result.complete = mimeMessageLooksComplete(source);
        return result;
    });
}

QFuture<QList<MailAttachment>> attachmentsOffThread(QString raw)
{
    return offthread::runPooled([raw = std::move(raw)] { return extractMailAttachments(raw); });
}

} // namespace

QCoro::Task<MailMessageDetails> MailboxController::loadMessageDetails(MailMessage message)
{
    const QString key = mailMessageServerKey(message);
    if (message.uid != 0) {
        if (const MailMessageDetails *cached = m_state.messageDetails.find(key)) co_return *cached;
    }

    QPointer<MailboxController> self(this);
    const std::optional<QString> fetchedFor = m_state.activeAccount;
    QFuture<Hydrated> decoding = hydrateOffThread(message);
    Hydrated decoded = co_await decoding;
    MailMessageDetails hydrated = std::move(decoded.details);
    if (message.uid == 0 || decoded.complete || !self) co_return hydrated;

    QCoro::Task<std::optional<MailMessage>> fetch = self->loadFullMessage(message);
    const std::optional<MailMessage> full = co_await std::move(fetch);
    if (!full) co_return hydrated;

    // As it came from the server: its HTML part was built when it was parsed.
    MailMessageDetails details;
    details.message = *full;
    QFuture<QList<MailAttachment>> attachments = attachmentsOffThread(full->rawBody);
    details.attachments = co_await attachments;
    // Cached only for the account it was fetched for: after a switch the same
    // server key names another account's message.
    if (self && message.uid > 0 && self->screenShown() && self->m_state.activeAccount == fetchedFor)
        self->m_state.messageDetails.store(key, details);
    co_return details;
}

QCoro::Task<std::optional<MailMessage>> MailboxController::loadFullMessage(MailMessage message)
{
    if (message.uid != 0) {
        if (const MailMessageDetails *cached = m_state.messageDetails.find(mailMessageServerKey(message)))
            co_return cached->message;
    }
    if (message.uid == 0) co_return message;

    const std::optional<QString> password = activePassword();
    if (!m_state.activeAccount || !password || password->isEmpty()) co_return std::nullopt;

    const std::shared_ptr<ImapClient> imap = m_services.imapClient;
    QString email = *m_state.activeAccount;
    QString mailbox = message.mailbox;
    QString secret = *password;
    TavriAccountSettings settings = activeSettings();
    const TavriLoginResult result = co_await imap->fetchMessageByUid(
        std::move(email), std::move(mailbox), std::move(secret), std::move(settings), message.uid);
    if (!result.success || result.messages.isEmpty()) co_return std::nullopt;
    co_return result.messages.first();
}
