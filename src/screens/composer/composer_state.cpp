/*
 * Turns what is typed and picked in the composer sheet into a draft and hands it to the mailbox
 * controller. send() runs the checks, raises m_sending and starts the runSend() coroutine, which
 * ends either with a text in m_errorText or with a request to close the sheet. Both coroutines can
 * resume long after they paused, so they test a QPointer to this object and m_open before touching
 * members again. m_sending blocks a second send, a new pick and a removal.
 */
#include "screens/composer/composer_state.h"

#include "attachments/safe_file_names.h"
#include "sending/send_flow.h"

#include <QPointer>

namespace {

FormServices currentServices()
{
    FormsHub *hub = FormsHub::instance();
    return hub ? hub->services() : FormServices{};
}

MessageRef currentReply()
{
    FormsHub *hub = FormsHub::instance();
    return hub ? hub->composerReply() : MessageRef{};
}

} // namespace

ComposerState::ComposerState(QObject *parent) : ComposerState(currentServices(), currentReply(), parent) {}

ComposerState::ComposerState(FormServices services, MessageRef replyTo, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_replyTo(std::move(replyTo))
{
    if (m_replyTo) {
        m_recipients = m_replyTo->senderEmail;
        m_subject = QStringLiteral("Re: ") + m_replyTo->subject;
    }
}

QString ComposerState::title() const
{
    return m_replyTo ? QStringLiteral("Responder email") : QStringLiteral("Nova mensagem");
}

void ComposerState::setRecipients(const QString &text)
{
    if (m_recipients == text) return;
    m_recipients = text;
    emit changed();
}

void ComposerState::setSubject(const QString &text)
{
    if (m_subject == text) return;
    m_subject = text;
    emit changed();
}

void ComposerState::setBody(const QString &text)
{
    if (m_body == text) return;
    m_body = text;
    emit changed();
}

QStringList ComposerState::attachmentNames() const
{
    QStringList names;
    for (const QString &path : m_attachments) names.append(fileNameFromPath(path));
    return names;
}

QString ComposerState::sendLabel() const
{
    return m_sending ? QStringLiteral("Enviando...") : QStringLiteral("Enviar");
}

std::optional<QString> ComposerState::validationError() const
{
    const QStringList recipients = parseRecipientAddresses(m_recipients);
    if (recipients.isEmpty()) return QStringLiteral("Informe pelo menos um destinatário.");
    for (const QString &recipient : recipients)
        if (!isValidEmailAddress(recipient)) return QStringLiteral("Endereço de email inválido: ") + recipient;
    // The body is judged after trimming, so two spaces and a line break count as empty. The
    // subject is not checked: a mail without one may go.
    if (m_body.trimmed().isEmpty()) return QStringLiteral("Escreva uma mensagem antes de enviar.");
    return std::nullopt;
}

void ComposerState::selectAttachments()
{
    if (m_sending || !m_services.filePicker) return;
    runSelectAttachments();
}

QCoro::Task<void> ComposerState::runSelectAttachments()
{
    QPointer<ComposerState> self(this);
    std::shared_ptr<FilePicker> picker = m_services.filePicker;
    auto pick = picker->pickFiles(QStringLiteral("Anexar"));
    const QStringList chosen = co_await pick;
    if (!self || !self->m_open || chosen.isEmpty()) co_return;
    addAttachments(chosen);
}

void ComposerState::addAttachments(const QStringList &paths)
{
    bool added = false;
    // Duplicates within the picked list are skipped too: adding a, b, a to a list holding b gives
    // b, a, with one changed() for the whole batch.
    for (const QString &path : paths) {
        if (m_attachments.contains(path)) continue;
        m_attachments.append(path);
        added = true;
    }
    if (added) emit changed();
}

void ComposerState::removeAttachment(int index)
{
    // The index counts in m_attachments, whose order attachmentNames() keeps, so a position in the
    // shown names fits here.
    if (m_sending || index < 0 || index >= m_attachments.size()) return;
    m_attachments.removeAt(index);
    emit changed();
}

void ComposerState::send()
{
    if (m_sending) return;
    if (const std::optional<QString> error = validationError()) {
        m_errorText = error;
        emit changed();
        return;
    }
    // Must be raised before runSend() starts: the coroutine runs at once up to its first
    // suspension and lowers the flag itself when there is no controller. Raised afterwards, it
    // would stay set and block every later send.
    m_sending = true;
    m_errorText.reset();
    emit changed();
    // The draft is a copy, so edits made while the send runs do not reach it.
    OutgoingMailDraft draft;
    draft.recipients = parseRecipientAddresses(m_recipients);
    draft.subject = m_subject.trimmed();
    draft.body = m_body.trimmed();
    draft.attachmentPaths = m_attachments;
    runSend(std::move(draft));
}

QCoro::Task<void> ComposerState::runSend(OutgoingMailDraft draft)
{
    QPointer<ComposerState> self(this);
    QPointer<MailboxController> controller = m_services.controller;
    MailHomeScreen *screen = m_services.screen;
    if (!controller) {
        m_sending = false;
        m_errorText = QStringLiteral("Adicione uma conta antes de enviar uma mensagem.");
        emit changed();
        co_return;
    }
    auto sending = controller->sendMessage(std::move(draft));
    const MailSendResult result = co_await sending;
    if (!self || !self->m_open) co_return;
    if (result.success) {
        // `sending` stays set: the sheet is closing.
        m_open = false;
        // What follows the signal reads only locals, so it does not depend on this object
        // outliving its sheet.
        emit closeRequested();
        if (screen) screen->showSnackBar(result.message, HomeScreen::SnackEntry::hideCurrentFirst);
        co_return;
    }
    m_sending = false;
    m_errorText = result.message;
    emit changed();
}

void ComposerState::sheetClosed() { m_open = false; }
