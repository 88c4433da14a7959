#pragma once

// The controller keeps messages as shared, immutable records. Lists, the
// selection and the local actions compare records by identity (the pointer),
// and find a record again by its server key; MailMessage itself has no
// equality.

#include "records/mail_records.h"

#include <QList>

#include <memory>

using MessageRef = std::shared_ptr<const MailMessage>;
using MessageList = QList<MessageRef>;

inline MessageRef makeMessageRef(MailMessage message)
{
    return std::make_shared<const MailMessage>(std::move(message));
}

MessageList toMessageList(const QList<MailMessage> &messages);
QList<MailMessage> toMailMessages(const MessageList &messages);
