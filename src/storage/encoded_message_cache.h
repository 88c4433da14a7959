#pragma once

// The stored JSON of messages that did not change since the last save, so a
// save re-encodes only new and changed messages. A message is recognised as
// unchanged when its texts share their buffers with the remembered copy:
// Qt's strings are implicitly shared and never change in place while that
// copy holds a reference, so an equal buffer pointer means equal content.
//
// What is remembered is where the JSON lies in the cache file last written
// (a span of it, see written_file.h), not the bytes: tens of thousands of
// messages would otherwise keep a copy of the whole cache in memory. Only
// when the cache went to the preferences instead are the bytes kept.

#include "records/mail_records.h"
#include "storage/cache_file.h"
#include "storage/preference_long_text.h"
#include "storage/stored_message.h"

#include <QByteArray>
#include <QHash>
#include <QList>

class EncodedMessageCache {
public:
    // A save runs between beginRound and endRound; entries not used during a
    // round are dropped at its end.
    void beginRound();
    void endRound();

    // The message's JSON in memory.
    QByteArray encode(const MailMessage &message);

    // Appends the message's JSON to a cache file being written: copied from
    // the file an earlier save wrote when it is still there as written, else
    // encoded. Once `out` is committed, commitWritten remembers where each
    // message lies in the new file; after a failed write, discardWritten.
    void write(const MailMessage &message, cachefile::CacheFileWriter &out);
    // Deferred sources written into the new file move there.
    void commitWritten(const std::shared_ptr<const WrittenFile> &file);
    void discardWritten();

    // The message's JSON as a piece of a long preference: its place in the
    // cache file when it was written there this round, else the bytes.
    TextPiece piece(const MailMessage &message);

    qsizetype size() const { return current_.size() + previous_.size(); }

private:
    struct Entry {
        MailMessage message;
        QByteArray json;   // in memory, or
        WrittenSpan span;  // in a cache file written earlier
        // Where the source's literal lies in that JSON, when the source is
        // deferred (see cache_file_literal.h) and it is known.
        StoredLiteral rawBody;
    };
    struct Written {
        MailMessage message;
        qint64 offset = 0;
        qint64 length = 0;
        size_t check = 0;
        StoredLiteral rawBody;
    };
    using Table = QHash<const void *, QList<Entry>>;
    static constexpr qsizetype maxEntriesPerSource = 16;
    static const Entry *find(const Table &table, const MailMessage &message);
    // The entry for the message in this round or the last, if any.
    const Entry *known(const MailMessage &message) const;
    void remember(Entry entry);

    Table current_;
    Table previous_;
    QList<Written> written_;  // appended to the file being written
};
