#include "screens/composer/composer_state.h"

#include "attachments/safe_file_names.h"
#include "sending/send_flow.h"
#include "storage/stored_message.h"

#include <QFileInfo>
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

ComposerState::ComposerState(QObject *parent) : ComposerState(currentServices(), currentReply(), parent)
{
    if (FormsHub *hub = FormsHub::instance()) connect(hub, &FormsHub::keepDraftsNow, this, &ComposerState::keepDraftNow);
}

ComposerState::ComposerState(FormServices services, MessageRef opened, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    m_draftTimer.setSingleShot(true);
    m_draftTimer.setInterval(m_services.draftSaveDelay);
    connect(&m_draftTimer, &QTimer::timeout, this, &ComposerState::keepDraftNow);
    if (opened && isDraftMessage(*opened)) {
        restoreDraft(opened);
    } else if (opened) {
        m_replyTo = std::move(opened);
        m_isReply = true;
        if (m_replyTo->uid >= 1) m_replyKey = mailMessageServerKey(*m_replyTo);
        m_recipients = m_initialRecipients = m_replyTo->senderEmail;
        m_subject = m_initialSubject = QStringLiteral("Re: ") + m_replyTo->subject;
    }
}

void ComposerState::restoreDraft(const MessageRef &draft)
{
    const std::optional<ComposerDraft> kept = composerDraftFromMessage(*draft);
    if (!kept) return;
    m_draftRecord = draft;
    m_keptContent = kept;
    m_recipients = kept->recipients;
    m_subject = kept->subject;
    m_body = kept->body;
    m_attachments = kept->attachmentPaths;
    m_isReply = kept->isReply;
    m_replyKey = kept->replyToServerKey;
    if (m_isReply && m_services.controller) m_replyTo = m_services.controller->messageByServerKey(m_replyKey);
    if (m_replyTo) {
        m_initialRecipients = m_replyTo->senderEmail;
        m_initialSubject = QStringLiteral("Re: ") + m_replyTo->subject;
    }
    checkAttachmentFiles();
}

QString ComposerState::title() const
{
    return m_isReply ? QStringLiteral("Responder email") : QStringLiteral("Nova mensagem");
}

void ComposerState::setRecipients(const QString &text)
{
    if (m_recipients == text) return;
    m_recipients = text;
    contentChanged();
}

void ComposerState::setSubject(const QString &text)
{
    if (m_subject == text) return;
    m_subject = text;
    contentChanged();
}

void ComposerState::setBody(const QString &text)
{
    if (m_body == text) return;
    m_body = text;
    contentChanged();
}

void ComposerState::contentChanged()
{
    emit changed();
    if (m_open && !m_sending) m_draftTimer.start();
}

ComposerDraft ComposerState::content() const
{
    return ComposerDraft{m_recipients, m_subject, m_body, m_attachments, m_isReply, m_replyKey};
}

bool ComposerState::holdsSomething() const
{
    return m_recipients.trimmed() != m_initialRecipients.trimmed() || m_subject.trimmed() != m_initialSubject.trimmed()
        || !m_body.trimmed().isEmpty() || !m_attachments.isEmpty();
}

void ComposerState::keepDraftNow()
{
    m_draftTimer.stop();
    MailboxController *controller = m_services.controller;
    if (!controller || m_sent) return;
    const ComposerDraft now = content();
    if (m_keptContent && *m_keptContent == now) return;
    if (!holdsSomething()) {
        if (m_draftRecord) controller->discardDraft(m_draftRecord);
        m_draftRecord.reset();
        m_keptContent.reset();
        return;
    }
    const QString account = controller->state().activeAccount.value_or(QString());
    m_draftRecord = controller->keepDraft(m_draftRecord, draftMessage(now, account, QDateTime::currentDateTimeUtc()));
    m_keptContent = now;
}

void ComposerState::checkAttachmentFiles()
{
    m_missing.clear();
    for (const QString &path : m_attachments) m_missing.append(!QFileInfo::exists(path));
}

QVariantList ComposerState::attachmentMissing() const
{
    QVariantList missing;
    for (qsizetype i = 0; i < m_attachments.size(); ++i) missing.append(i < m_missing.size() && m_missing[i]);
    return missing;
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
    if (m_body.trimmed().isEmpty()) return QStringLiteral("Escreva uma mensagem antes de enviar.");
    for (const QString &path : m_attachments)
        if (!QFileInfo::exists(path))
            return QStringLiteral("O anexo %1 não foi encontrado. Remova-o antes de enviar.").arg(fileNameFromPath(path));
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
    for (const QString &path : paths) {
        if (m_attachments.contains(path)) continue;
        m_attachments.append(path);
        m_missing.append(!QFileInfo::exists(path));
        added = true;
    }
    if (added) contentChanged();
}

void ComposerState::removeAttachment(int index)
{
    if (m_sending || index < 0 || index >= m_attachments.size()) return;
    m_attachments.removeAt(index);
    if (index < m_missing.size()) m_missing.removeAt(index);
    contentChanged();
}

void ComposerState::send()
{
    if (m_sending) return;
    if (const std::optional<QString> error = validationError()) {
        checkAttachmentFiles();
        m_errorText = error;
        emit changed();
        return;
    }
    // Kept before it goes: a failed send leaves it, a sent one takes it along.
    keepDraftNow();
    m_sending = true;
    m_errorText.reset();
    emit changed();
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
    auto sending = controller->sendMessage(std::move(draft), m_draftRecord);
    const MailSendResult result = co_await sending;
    if (!self) co_return;
    if (result.success) {
        m_sent = true;
        m_draftRecord.reset();
    }
    if (!m_open) co_return;
    if (result.success) {
        // `sending` stays set: the sheet is closing.
        m_open = false;
        emit closeRequested();
        if (screen) screen->showSnackBar(result.message, HomeScreen::SnackEntry::hideCurrentFirst);
        co_return;
    }
    m_sending = false;
    m_errorText = result.message;
    emit changed();
}

void ComposerState::sheetClosed()
{
    if (!m_open) return;
    // While a send runs, its draft holds exactly what is being sent.
    if (!m_sending) keepDraftNow();
    m_open = false;
    m_draftTimer.stop();
}
