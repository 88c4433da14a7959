#pragma once

// The two save actions of the mailbox controller, each reporting its outcome
// in a snack bar of the home screen.

#include "attachments/attachment_action_context.h"
#include "records/mail_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// Saves one attachment into the download directory. Shows "<name> salvo em
// <directory>" with the action "ABRIR", or "Falha ao baixar <name>: <error>".
// Returns the written path (also when the screen closed meanwhile), or none
// on failure.
QCoro::Task<std::optional<QString>> downloadAttachment(AttachmentActionContext context,
                                                       MailAttachment attachment);

// Saves the attachments one after another, stopping at the first failure
// (the files written before it stay).
QCoro::Task<> downloadAllAttachments(AttachmentActionContext context, QList<MailAttachment> attachments);
