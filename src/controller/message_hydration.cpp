#include "controller/message_hydration.h"

#include "imap/fetch_parsing.h"
#include "mime/body_structure.h"
#include "mime/readable_text.h"

QString mailPreviewText(const QString &body)
{
    static constexpr qsizetype previewLength = 180;
    if (body.size() <= previewLength) return body;
    return body.left(previewLength) + QStringLiteral("...");
}

MailMessage hydrateMailMessage(const MailMessage &message)
{
    const QString source = cleanImapFetchedMessage(message.rawBody);
    QString body = visibleMailTextFromMime(source);
    if (body.isEmpty()) body = message.body;
    return message.copyWith({.preview = mailPreviewText(body),
                             .body = body,
                             .htmlBody = extractMailHtml(source),
                             .rawBody = source});
}
