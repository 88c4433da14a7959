#include "screens/reader/message_reader_state.h"

#include "mime/mail_dates.h"
#include "mime/readable_text.h"
#include "screens/reader/attachment_presentation.h"
#include "sending/composer_draft.h"
#include "text/off_thread.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

MessageReaderState::MessageReaderState(Actions actions, SharedImageStore images, QObject *parent)
    : QObject(parent), m_actions(std::move(actions)), m_attachments(std::move(images))
{
    m_attachments.setActions(m_actions.openAttachment, m_actions.saveAttachment);
    // Connected first, so with direct connections the body chunks are up to date before later
    // slots of changed() read them.
    connect(this, &MessageReaderState::changed, this, &MessageReaderState::refreshBody);
}

MessageReaderState::~MessageReaderState() = default;

// Uid 7, subject "Oi" and time "10:30" give "7|Oi|10:30". No message gives an empty string, which
// no real message can equal because of the separators.
QString MessageReaderState::messageIdentity(const MailMessage *message)
{
    if (!message) return {};
    return QString::number(message->uid) + QLatin1Char('|') + message->subject + QLatin1Char('|') + message->time;
}

void MessageReaderState::setShown(bool shown)
{
    if (m_shown == shown) return;
    m_shown = shown;
    // Hiding starts nothing; a load still running then is dropped by the shown test in runLoad(),
    // and showing again loads afresh.
    if (shown) loadDetails();
}

void MessageReaderState::setMessage(MessageRef message)
{
    const bool sameIdentity = messageIdentity(m_message.get()) == messageIdentity(message.get());
    m_message = std::move(message);
    // The same message handed in again, perhaps with other flags, keeps its loaded details and the
    // raw view and starts no new load.
    if (sameIdentity) {
        emit changed();
        return;
    }
    m_showRaw = false;
    if (m_shown) {
        loadDetails();
    } else {
        // Nothing loads while hidden; the old message's details must not
        // show beside the new one when the reader comes back.
        ++m_loadGeneration;
        m_loadingDetails = false;
        m_detailsError.reset();
        setLoaded(std::nullopt, {});
        emit changed();
    }
}

void MessageReaderState::loadDetails() { runLoad(); }

// Replaces the loaded message, its attachments and their cards together, so the three stay in
// step.
void MessageReaderState::setLoaded(std::optional<MailMessage> message, QList<MailAttachment> attachments)
{
    m_loadedMessage = std::move(message);
    m_loadedAttachments = std::move(attachments);
    m_attachments.setAttachments(m_loadedAttachments);
}

QCoro::Task<> MessageReaderState::runLoad()
{
    // Raised even when there is no message, so every earlier load becomes outdated. If load 4 is
    // waiting when load 5 starts, 4 no longer matches on its return and its result is dropped.
    const int generation = ++m_loadGeneration;
    if (!m_message) {
        if (m_shown) {
            m_loadingDetails = false;
            m_detailsError.reset();
            setLoaded(std::nullopt, {});
        }
        emit changed();
        co_return;
    }
    if (m_shown) {
        m_loadingDetails = true;
        m_detailsError.reset();
        setLoaded(std::nullopt, {});
    }
    // Emitted before the wait, so the listed message and the loading mark show while the details
    // are fetched.
    emit changed();

    QPointer<MessageReaderState> self(this);
    // self is tested first because the reader may have been destroyed during the wait; its members
    // can be read only after that.
    const auto current = [&] { return self && self->m_shown && self->m_loadGeneration == generation; };
    try {
        QCoro::Task<MailMessageDetails> load = m_actions.loadDetails(*m_message);
        MailMessageDetails details = co_await std::move(load);
        if (!current()) co_return;
        m_loadingDetails = false;
        setLoaded(std::move(details.message), std::move(details.attachments));
        emit changed();
    } catch (...) {
        // The failure of an outdated load is dropped too, so it cannot put an error beside a newer
        // message.
        if (!current()) co_return;
        m_loadingDetails = false;
        m_detailsError = loadFailedText;
        emit changed();
    }
}

// Null when there is no message. The pointer is borrowed and holds only until the message or the
// loaded details are replaced.
const MailMessage *MessageReaderState::shownMessage() const
{
    if (m_loadedMessage) return &*m_loadedMessage;
    return m_message.get();
}

MessageRef MessageReaderState::shownMessageRef() const
{
    if (m_loadedMessage) return makeMessageRef(*m_loadedMessage);
    return m_message;
}

QString MessageReaderState::subject() const
{
    const MailMessage *m = shownMessage();
    return m ? m->subject : QString();
}

QString MessageReaderState::sender() const
{
    const MailMessage *m = shownMessage();
    return m ? m->sender : QString();
}

QString MessageReaderState::senderInitials() const
{
    const MailMessage *m = shownMessage();
    return m ? m->senderInitials() : QString();
}

QString MessageReaderState::recipientLine() const
{
    const MailMessage *m = shownMessage();
    return m ? QStringLiteral("para mim - ") + formatMailDetailDateTime(*m) : QString();
}

void MessageReaderState::setShowRaw(bool raw)
{
    if (m_showRaw == raw) return;
    m_showRaw = raw;
    emit changed();
}

bool MessageReaderState::showsHtml() const
{
    const MailMessage *m = shownMessage();
    // HTML made only of white space counts as absent.
    return m && !m_showRaw && !m->htmlBody.trimmed().isEmpty();
}

QString MessageReaderState::htmlText() const
{
    if (!showsHtml()) return {};
    const QString &html = shownMessage()->htmlBody;
    // Text already reduced is reused. Otherwise small HTML is reduced right here and kept with its
    // source, while large HTML yields an empty string until reduceHtmlOffThread() delivers.
    if (isReduced(html)) return m_htmlText;
    if (html.size() > htmlReducedInPlaceLimit) return {};  // still on the thread pool
    m_htmlSource = html;
    m_htmlText = plainTextFromHtml(html);
    return m_htmlText;
}

bool MessageReaderState::preparingText() const
{
    return showsHtml() && shownMessage()->htmlBody.size() > htmlReducedInPlaceLimit
           && !isReduced(shownMessage()->htmlBody);
}

void MessageReaderState::refreshBody()
{
    if (preparingText()) {
        const QString &html = shownMessage()->htmlBody;
        // changed() can fire several times while one reduction runs; the pending source keeps each
        // of them from starting another.
        if (!m_pendingHtml.isSharedWith(html) && m_pendingHtml != html) {
            m_pendingHtml = html;
            reduceHtmlOffThread(html);
        }
        // Empties the list so the previous body does not stay visible during the reduction.
        m_bodyChunks.setText(QString());
        return;
    }
    m_bodyChunks.setText(shownText());
}

// Takes the string by value, so it outlives a change of message. Its copy shares data with
// m_pendingHtml, which serves as the identity check after the wait.
QCoro::Task<> MessageReaderState::reduceHtmlOffThread(QString html)
{
    QPointer<MessageReaderState> self(this);
    // A named future rather than a temporary inside the co_await expression:
    // GCC 12 destroys such temporaries twice.
    QFuture<QString> future = offthread::runPooled([html] { return plainTextFromHtml(html); });
    QString text = co_await future;
    // Dropped when the reader went, or another large HTML came meanwhile.
    if (!self || !m_pendingHtml.isSharedWith(html)) co_return;
    // Pending mark, source and text are all updated before changed(), because refreshBody() reads
    // them within that signal.
    m_pendingHtml.clear();
    m_htmlSource = std::move(html);
    m_htmlText = std::move(text);
    emit changed();
}

QString MessageReaderState::bodyText() const
{
    const MailMessage *m = shownMessage();
    if (!m) return {};
    // The raw view shows the source as stored with the listed message, even
    // after the whole message has been loaded for the clean view.
    if (m_showRaw) return m_message ? m_message->rawBody.toString() : QString();
    return m->body.toString();
}

bool MessageReaderState::showsAttachmentPanel() const
{
    const MailMessage *m = shownMessage();
    // Names listed with the message bring up the panel before the attachments themselves have
    // loaded.
    return !m_loadedAttachments.isEmpty() || (m && !m->attachmentNames.isEmpty());
}

QString MessageReaderState::attachmentHeader() const
{
    // Until attachments are loaded the count comes from the listed names, so three names already
    // read "3 anexos".
    const qsizetype count = m_loadedAttachments.isEmpty() ? attachmentNames().size() : m_loadedAttachments.size();
    return attachmentCountText(count);
}

QStringList MessageReaderState::attachmentNames() const
{
    const MailMessage *m = shownMessage();
    return m ? m->attachmentNames : QStringList();
}

void MessageReaderState::archive()
{
    // Prefers the listed message, whereas reply() takes the loaded one as soon as it exists.
    const MessageRef target = m_message ? m_message : shownMessageRef();
    if (m_actions.archive) m_actions.archive(target);
}

bool MessageReaderState::canReply() const
{
    // The list's record tells a draft; its loaded copy comes from it.
    return hasMessage() && !(m_message && isDraftMessage(*m_message));
}

void MessageReaderState::reply()
{
    if (!canReply()) return;
    const MessageRef target = shownMessageRef();
    if (target && m_actions.reply) m_actions.reply(target);
}

void MessageReaderState::saveAll()
{
    // Needs at least two loaded attachments; a single one is saved from its card.
    if (m_loadedAttachments.size() < 2 || !m_actions.saveAllAttachments) return;
    m_actions.saveAllAttachments(m_loadedAttachments);
}
