#pragma once

// Reading stored message maps straight from JSON text (see json_text.h), and
// the repairs that turn the stored fields into a MailMessage.

#include "storage/cache_file_literal.h"
#include "text/consumed_input.h"
#include "text/json_text.h"
#include "storage/input_window.h"
#include "records/mail_records.h"

#include <QJsonObject>
#include <QMap>

#include <functional>
#include <optional>

namespace cachefile {
class OpenedCacheFile;
}

// The fields of one stored map as found; absent (or null) keys stay empty.
struct StoredMessageFields {
    std::optional<QString> folder, mailbox, sender, senderEmail, subject, preview, htmlBody, time, receivedAt;
    std::optional<PackedText> body, rawBody;  // decoded straight into their held form
    std::optional<qint64> uid;
    std::optional<QStringList> attachmentNames;
    std::optional<bool> unread;
    // The raw source's literal as the reader saw it (white space before it
    // included), and where that lies in the cache file when the text is
    // one read a window at a time: a source kept as read stays there.
    QByteArrayView rawBodyLiteral;
    std::optional<CacheFilePlace> rawBodyPlace;
};

// Reads one message map at the reader's position. Nothing when the map is
// malformed or a known key holds a value of the wrong type.
std::optional<StoredMessageFields> readStoredMessageFields(jsontext::Reader &reader);
std::optional<StoredMessageFields> storedMessageFieldsFromObject(const QJsonObject &map);

// Applies the defaults and repairs of a stored message.
MailMessage repairStoredMessage(StoredMessageFields &&fields);

class StoredMessageRepairPipeline;

// Told after each message read that the input before the given position
// (never looked at again) is done with, so that its memory can go.
using ConsumedInput = std::function<void(const char *position)>;

// Reads a JSON array of message maps at the reader's position and hands each
// to `repairs` (non-object elements skipped). False on any error. With a
// window, the reader sees the text a window at a time.
bool readStoredMessageArray(jsontext::Reader &reader, StoredMessageRepairPipeline &repairs,
                            const ConsumedInput &consumed = {}, InputWindow *window = nullptr);

// Reads a message cache object (account key -> array of maps) and repairs
// its messages while reading. Nothing when the text is not a readable cache
// object (invalid UTF-8 in a value that is read included). With a releaser,
// the input read so far is handed back after each message.
std::optional<QMap<QString, QList<MailMessage>>> readAccountMessageCache(QByteArrayView utf8,
                                                                         ConsumedInputReleaser *releaser = nullptr);
std::optional<QMap<QString, QList<MailMessage>>> readAccountMessageCache(QByteArrayView utf8,
                                                                         const ConsumedInput &consumed);
// The same from a cache file, read a window of `windowBytes` at a time
// (CacheFileWindow::defaultSpan when 0). Raw sources kept as they were read
// are left in the file (deferred, see cache_file_literal.h), which then
// stays open for as long as one of them lives.
std::optional<QMap<QString, QList<MailMessage>>> readAccountMessageCache(
    const std::shared_ptr<const cachefile::OpenedCacheFile> &file, qsizetype windowBytes = 0);
