/*
 * Takes a message from the composer to the outgoing server and back into the mailbox. The
 * recipients text is cut into addresses that go into the draft's recipient list, the send flow
 * hands the draft to the MailSender, and once that reports success the flow builds a local record
 * of the message. A failed or refused send yields a result without a copy.
 */
#include "send_flow.h"

#include "attachments/safe_file_names.h"
#include "sending/outgoing_message.h"

#include <QRegularExpression>

QStringList parseRecipientAddresses(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\n]"));
    QStringList recipients;
    for (const QString &piece : text.split(separators)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            recipients << trimmed;
    }
    return recipients;
}

MailMessage sentMessageCopy(const OutgoingMailDraft &draft, const QString &accountAddress, const QDateTime &sentAt)
{
    MailMessage copy;
    copy.folder = FolderNames::sent;
    copy.mailbox = QStringLiteral("SENT-LOCAL");
    copy.uid = 0;
    copy.sender = QStringLiteral("Eu");
    copy.senderEmail = accountAddress;
    // A subject of blanks only gets the placeholder; any other is kept untrimmed.
    copy.subject = draft.subject.trimmed().isEmpty() ? QStringLiteral("(sem assunto)") : draft.subject;
    copy.preview = mailPreviewText(draft.body);
    copy.body = draft.body;
    copy.htmlBody = QString();
    copy.rawBody = draft.body;
    for (const QString &path : draft.attachmentPaths)
        copy.attachmentNames << fileNameFromPath(path);
    copy.time = QStringLiteral("Agora");
    copy.receivedAt = sentAt.toUTC().toString(Qt::ISODateWithMs);
    copy.unread = false;
    return copy;
}

QCoro::Task<SendFlowOutcome> sendDraftWithActiveAccount(std::shared_ptr<MailSender> sender, OutgoingMailDraft draft,
                                                        std::optional<QString> activeAccount,
                                                        std::optional<QString> password,
                                                        TavriAccountSettings settings,
                                                        std::function<QDateTime()> now)
{
    if (!activeAccount || !password || password->isEmpty())
        co_return SendFlowOutcome{{false, QStringLiteral("Adicione uma conta antes de enviar uma mensagem.")}, {}};

    // The by-value parameters live in the coroutine frame, so sender and draft stay valid while
    // this is suspended.
    const MailSendResult result = co_await sender->send(draft, *activeAccount, *password, settings);
    if (!result.success)
        co_return SendFlowOutcome{result, {}};
    co_return SendFlowOutcome{result, sentMessageCopy(draft, *activeAccount, now())};
}
