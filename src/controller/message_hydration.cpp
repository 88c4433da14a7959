/*
 * Cleans the raw source, splits it into text parts and derives the readable body from them.
 */
#include "controller/message_hydration.h"

#include "imap/fetch_parsing.h"
#include "mime/body_structure.h"
#include "mime/readable_text.h"

MailMessage hydrateMailMessage(const MailMessage &message)
{
    const QString source = cleanImapFetchedMessage(message.rawBody);
    const MailTextParts texts = extractMailTextParts(source);
    QString body = visibleMailTextFromParts(texts);
    // When the source yields no readable text, the stored body stays and supplies the preview.
    if (body.isEmpty()) body = message.body;
    return message.copyWith({.preview = mailPreviewText(body),
                             .body = body,
                             .htmlBody = texts.html,
                             .rawBody = source});
}
