#pragma once

// The records of the saved-state journal (see state_journal_file.h for their
// framing). The first record of a journal names its base: the file that held
// the message cache whole when the journal was started. Every later record is
// one save: the small preference values when they changed, and for each
// account the change of its message list, with the messages that came encoded
// exactly as the cache file stores them.

#include "records/mail_records.h"
#include "storage/message_list_delta.h"
#include "storage/state_journal_file.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace statejournal {

enum class BaseKind { cacheFile, preferences };

struct JournalBase {
    BaseKind kind = BaseKind::cacheFile;
    QString directory;      // the cache directory (cacheFile)
    FileIdentity identity;  // of the cache file, or of the preferences file
};

QByteArray encodeBase(const JournalBase &base);
std::optional<JournalBase> decodeBase(QByteArrayView payload);

// The preference values a save writes besides the message lists, in their
// stored forms (the cache directory is not among them: a new directory starts
// a new base).
struct JournalPreferences {
    QStringList accounts;
    std::optional<QString> activeAccount;
    QString accountSettings;  // JSON text
    QString syncPeriod;       // name
    bool operator==(const JournalPreferences &) const = default;
};

struct JournalChange {
    std::optional<JournalPreferences> preferences;
    std::optional<QString> markers;  // JSON text, when changed
    QMap<QString, MessageListDelta> deltas;          // by account key
    QMap<QString, QList<MailMessage>> inserted;      // decoded, one per insertedAt
    QStringList dropped;                             // accounts whose lists went
};

// `insertedJson`: per account, the stored JSON of the messages that came.
QByteArray encodeChange(const std::optional<JournalPreferences> &preferences, const std::optional<QString> &markers,
                        const QMap<QString, MessageListDelta> &deltas,
                        const QMap<QString, QByteArrayList> &insertedJson, const QStringList &dropped);
// Nothing when the record is not one this version wrote whole.
std::optional<JournalChange> decodeChange(QByteArrayView payload);

} // namespace statejournal
