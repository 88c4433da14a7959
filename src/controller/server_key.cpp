/*
 * Builds the key text: mailbox " INBOX" with UID 42 gives "inbox|42".
 */
#include "controller/server_key.h"

QString messageServerKey(const MailMessage &message)
{
    return message.mailbox.trimmed().toLower() + QLatin1Char('|') + QString::number(message.uid);
}
