#pragma once

// The stored form of a MailMessage: the JSON map kept in the message cache and
// in the preferences, the list encoding, and the repairs applied when a stored
// message is read back (text cleaned badly by earlier versions is rebuilt from
// the stored raw source).

#include "records/mail_records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One key of a stored message map. The map keeps its keys in their fixed order,
// which QJsonObject (sorted keys) cannot.
struct StoredField {
    QString key;
    QJsonValue value;
};
using StoredMessageMap = QList<StoredField>;

// The 13 keys "folder" ... "unread" in their stored order; htmlBody is never written.
StoredMessageMap toMap(const MailMessage &message);

// Builds a message from a stored map with every default and repair applied.
// Answers nothing when a known key holds a value of the wrong JSON type (the
// caller then treats the whole list as unreadable). Unknown keys are ignored.
std::optional<MailMessage> fromMap(const QJsonObject &map);

// Where a string literal lies in a message's JSON: from `at`, `length`
// bytes (quotes included) with the check writtenBytesCheck gives them.
struct StoredLiteral {
    qsizetype at = -1;
    qsizetype length = 0;
    size_t check = 0;
};

// The compact JSON of one message map, keys in stored order, UTF-8, non-ASCII
// characters written as themselves; with `rawBody`, where its source's literal
// lies in it.
QByteArray storedMessageJson(const MailMessage &message, StoredLiteral *rawBody = nullptr);

// A JSON array of message maps, in list order.
QString listToJson(const QList<MailMessage> &messages);
QByteArray listToJsonUtf8(const QList<MailMessage> &messages);

// Never fails: anything but a well-formed array of well-typed maps gives an
// empty list (non-object elements are skipped). `wellFormed`, when given, tells
// an empty array from unreadable text.
QList<MailMessage> listFromJson(const QString &text);
QList<MailMessage> listFromJsonUtf8(QByteArrayView utf8, bool *wellFormed = nullptr);

// Repair helpers.
QString sanitizeStoredText(const QString &text);
bool storedMailTextNeedsRepair(const QString &text);
QStringList sanitizeStoredAttachmentNames(const QStringList &names, const QString &rawSource);

// mailbox trimmed and lower-cased, "|", decimal uid ("inbox|42").
QString mailMessageServerKey(const MailMessage &message);
QString mailMessageServerKey(const QString &mailbox, qint64 uid);
