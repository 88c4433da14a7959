#include "imap/fetch_parsing.h"

QList<MailMessage> parseFetchedMessages(const QStringList &, const QString &, const QString &)
{
    return {};
}

MailMessage messageFromFetchBlock(const QString &, const QString &folderName, const QString &mailboxName)
{
    MailMessage message;
    message.folder = folderName;
    message.mailbox = mailboxName;
    message.subject = QStringLiteral("(sem assunto)");
    message.body = QStringLiteral("Mensagem recebida.");
    message.preview = message.body;
    return message;
}

QString cleanImapFetchedMessage(const QString &text)
{
    return text.trimmed();
}

bool mimeMessageLooksComplete(const QString &raw)
{
    return raw.size() < 30000;
}

bool looksLikeEncodedBlob(const QString &)
{
    return false;
}

QString stripQuotedConversation(const QString &text)
{
    return text.simplified();
}

namespace FetchParsing {

QString cleanBody(const QString &)
{
    return QStringLiteral("Mensagem recebida.");
}

QString cleanRawBody(const QString &block)
{
    const QString cleaned = cleanImapFetchedMessage(block);
    return cleaned.isEmpty() ? QStringLiteral("Sem conteúdo bruto disponível.") : cleaned;
}

QStringList fetchedAttachmentNames(const QString &)
{
    return {};
}

bool containsImage(const QString &)
{
    return false;
}

QString senderEmail(const QString &from)
{
    return from.trimmed();
}

QString headerValue(const QString &, const QString &)
{
    return {};
}

qint64 uidValue(const QString &)
{
    return 0;
}

QString internalDateValue(const QString &)
{
    return {};
}

} // namespace FetchParsing
