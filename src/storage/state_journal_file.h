#pragma once

// The append-only journal of saved-state changes kept beside the preferences
// file. Each record is framed with a magic, its length and a CRC-32 of its
// bytes, so a record torn by a crash (or damaged later) is recognised and
// everything from it on is ignored; a record is either read whole or not at
// all. The first record names the files the journal's changes apply to.

#include <QByteArray>
#include <QByteArrayView>
#include <QByteArrayList>
#include <QList>
#include <QString>

#include <optional>

namespace statejournal {

// What tells one version of a file from another: a file replaced by a rename
// gets a new inode, one written in place a new size or modification time.
struct FileIdentity {
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const FileIdentity &) const = default;
};

std::optional<FileIdentity> identityOf(const QString &path);

quint32 crc32(QByteArrayView bytes);

// One framed record.
QByteArray frame(QByteArrayView payload);

struct ReadFrames {
    QList<QByteArray> payloads;  // the whole records, in order
    qint64 validLength = 0;      // where the first torn or damaged record starts
};
// The records of a journal's bytes, up to the first that is not whole.
ReadFrames readFrames(QByteArrayView bytes);

// Reads the whole journal file; nothing when it does not exist or cannot be read.
std::optional<QByteArray> readJournalBytes(const QString &path);

// The journal being appended to. Every append reaches the disk (fdatasync)
// before it answers true; after a failed append the writer refuses further
// records, since they would sit behind a torn one and never be read.
class JournalWriter {
public:
    ~JournalWriter();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    // A new journal holding `header` and the `records` after it, put in
    // place whole by a rename.
    static std::unique_ptr<JournalWriter> create(const QString &path, QByteArrayView header,
                                                 const QByteArrayList &records, QString &error);
    // An existing journal, cut back to `validLength` (dropping a torn tail);
    // its header record takes `headerLength` bytes.
    static std::unique_ptr<JournalWriter> reopen(const QString &path, qint64 validLength, qint64 headerLength,
                                                 QString &error);
    // The framed size of a record of `payloadLength` bytes.
    static qint64 framedSize(qint64 payloadLength);

    bool append(QByteArrayView payload, QString &error);
    qint64 size() const { return size_; }
    // Bytes of records after the header.
    qint64 recordBytes() const { return size_ - headerSize_; }

private:
    JournalWriter(int fd, qint64 size, qint64 headerSize) : fd_(fd), size_(size), headerSize_(headerSize) {}
    int fd_ = -1;
    qint64 size_ = 0;
    qint64 headerSize_ = 0;
    bool broken_ = false;
};

// Removes the journal (after a save that no longer builds on it).
bool removeJournal(const QString &path);

} // namespace statejournal
