#pragma once

// The outgoing message as it goes over the wire: validated envelope, headers,
// a UTF-8 text part and attachments whose bytes are read from disk only while
// the message is being transmitted.

#include "records/mail_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// One problem text per failed pre-flight check, in the order the checks run
// (sender, then each recipient, then the recipient count). Empty when the
// envelope may be handed to the server.
QStringList outgoingMessageProblems(const QString &from, const QStringList &recipients);

// True when the address splits at "@" into exactly two non-empty parts made of
// printable characters only (no control, format or line-separator characters).
bool isTransmittableAddress(const QString &address);

// The subject as it is sent: line breaks become spaces, surrounding blanks go,
// and an empty subject becomes "(sem assunto)".
QString subjectForSending(const QString &subject);

// MIME type by file name extension, "application/octet-stream" when unknown.
QString attachmentMimeType(const QString &fileName);


// One piece of the message: literal bytes, or a file streamed as base64 lines.
struct OutgoingMessageSegment {
    QByteArray bytes;
    QString base64FilePath;  // not empty: stream this file's content instead of bytes
};

struct OutgoingMimeMessage {
    QString envelopeFrom;
    QStringList envelopeRecipients;
    QList<OutgoingMessageSegment> segments;
};

// Builds the message. `boundary` is for tests; by default a random one is made.
OutgoingMimeMessage buildOutgoingMessage(const OutgoingMailDraft &draft, const QString &from,
                                         const QDateTime &date, const QByteArray &boundary = {});

// Reads a built message front to back; attachment files are opened when the
// reader reaches them. read() answers -1 when a file cannot be opened or read.
class OutgoingMessageReader {
public:
    explicit OutgoingMessageReader(const OutgoingMimeMessage &message);
    ~OutgoingMessageReader();

    qint64 read(char *data, qint64 maxSize);
    bool failed() const { return failed_; }

private:
    bool fillPending();

    const QList<OutgoingMessageSegment> &segments_;
    qsizetype segmentIndex_ = 0;
    std::unique_ptr<QFile> file_;
    QByteArray pending_;
    qsizetype pendingOffset_ = 0;
    bool failed_ = false;
};

// Header-level encodings, exposed for tests.
QByteArray encodeSubjectHeaderValue(const QString &subject);
QByteArray quotedPrintableText(const QString &text);
