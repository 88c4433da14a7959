#pragma once

// Reading stored message maps straight from JSON text (see json_text.h), and
// the repairs that turn the stored fields into a MailMessage.

#include "records/consumed_input.h"
#include "records/json_text.h"
#include "records/mail_records.h"

#include <QJsonObject>
#include <QMap>

#include <optional>

// The fields of one stored map as found; absent (or null) keys stay empty.
struct StoredMessageFields {
    std::optional<QString> folder, mailbox, sender, senderEmail, subject, preview, body,
        htmlBody, rawBody, time, receivedAt;
    std::optional<qint64> uid;
    std::optional<QStringList> attachmentNames;
    std::optional<bool> unread;
};

// Reads one message map at the reader's position. Nothing when the map is
// malformed or a known key holds a value of the wrong type.
std::optional<StoredMessageFields> readStoredMessageFields(jsontext::Reader &reader);
std::optional<StoredMessageFields> storedMessageFieldsFromObject(const QJsonObject &map);

// Applies the defaults and repairs of a stored message.
MailMessage repairStoredMessage(StoredMessageFields &&fields);

// Reads a JSON array of message maps at the reader's position into `out`
// (non-object elements skipped). False on any error. With a releaser, the
// input read so far is handed back after each message.
bool readStoredMessageArray(jsontext::Reader &reader, QList<StoredMessageFields> &out,
                            ConsumedInputReleaser *releaser = nullptr);

// Repairs every entry, spreading the work over the available cores for long
// lists (the repairs are pure functions).
QList<MailMessage> repairStoredMessages(QList<StoredMessageFields> &&fields);

// A message cache object (account key -> array of maps) read but not yet
// repaired, so that the caller can release the text before the repair work
// builds the records.
struct ParsedMessageCache {
    QList<std::pair<QString, qsizetype>> accounts;  // account key, number of messages
    QList<StoredMessageFields> fields;
};
// Nothing when the text is not a readable cache object (input: valid UTF-8).
std::optional<ParsedMessageCache> parseAccountMessageCache(QByteArrayView utf8,
                                                           ConsumedInputReleaser *releaser = nullptr);
QMap<QString, QList<MailMessage>> repairAccountMessageCache(ParsedMessageCache &&parsed);
