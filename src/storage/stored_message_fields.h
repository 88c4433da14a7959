#pragma once

// The keys of a stored message map, in their stored order, with the record
// field each one holds. The map writer, the JSON encoder and both readers go
// through this one table.

#include "records/mail_records.h"
#include "storage/stored_message_reader.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>

namespace storedfields {

// `Held`: how the record holds the value, when not as it is read.
template <typename Value, typename Held = Value>
struct Field {
    QLatin1StringView key;
    Held MailMessage::*message;
    std::optional<Value> StoredMessageFields::*stored;
    bool written;  // false: read when present, never written
};

// MailMessage member, StoredMessageFields member, written.
inline constexpr auto table = std::make_tuple(
    Field<QString>{QLatin1StringView("folder"), &MailMessage::folder, &StoredMessageFields::folder, true},
    Field<QString>{QLatin1StringView("mailbox"), &MailMessage::mailbox, &StoredMessageFields::mailbox, true},
    Field<qint64>{QLatin1StringView("uid"), &MailMessage::uid, &StoredMessageFields::uid, true},
    Field<QString>{QLatin1StringView("sender"), &MailMessage::sender, &StoredMessageFields::sender, true},
    Field<QString>{QLatin1StringView("senderEmail"), &MailMessage::senderEmail, &StoredMessageFields::senderEmail, true},
    Field<QString>{QLatin1StringView("subject"), &MailMessage::subject, &StoredMessageFields::subject, true},
    Field<QString>{QLatin1StringView("preview"), &MailMessage::preview, &StoredMessageFields::preview, true},
    Field<PackedText>{QLatin1StringView("body"), &MailMessage::body, &StoredMessageFields::body, true},
    Field<QString>{QLatin1StringView("htmlBody"), &MailMessage::htmlBody, &StoredMessageFields::htmlBody, false},
    Field<PackedText>{QLatin1StringView("rawBody"), &MailMessage::rawBody, &StoredMessageFields::rawBody, true},
    Field<QStringList>{QLatin1StringView("attachmentNames"), &MailMessage::attachmentNames, &StoredMessageFields::attachmentNames, true},
    Field<QString>{QLatin1StringView("time"), &MailMessage::time, &StoredMessageFields::time, true},
    Field<QString>{QLatin1StringView("receivedAt"), &MailMessage::receivedAt, &StoredMessageFields::receivedAt, true},
    Field<bool>{QLatin1StringView("unread"), &MailMessage::unread, &StoredMessageFields::unread, true});

// Calls `visit` with every field of the table, in order.
template <typename Visit>
void forEachField(Visit &&visit)
{
    std::apply([&](const auto &...field) { (visit(field), ...); }, table);
}

} // namespace storedfields
