/*
 * Conversions to and from stored JSON return fixed empty results and the sanitizers hand text back
 * unchanged; only the server key is built from its input.
 */
#include "records/stored_message.h"

StoredMessageMap toMap(const MailMessage &) { return {}; }
std::optional<MailMessage> fromMap(const QJsonObject &) { return MailMessage{}; }
QByteArray storedMessageJson(const MailMessage &) { return {}; }
QString listToJson(const QList<MailMessage> &) { return QStringLiteral("[]"); }
QByteArray listToJsonUtf8(const QList<MailMessage> &) { return "[]"; }
QList<MailMessage> listFromJson(const QString &) { return {}; }
QList<MailMessage> listFromJsonUtf8(QByteArrayView) { return {}; }
QString sanitizeStoredText(const QString &text) { return text; }
bool storedMailTextNeedsRepair(const QString &) { return false; }
QStringList sanitizeStoredAttachmentNames(const QStringList &names, const QString &) { return names; }
QString mailMessageServerKey(const MailMessage &m) { return mailMessageServerKey(m.mailbox, m.uid); }
// Trimming and lower-casing give one key to different spellings of a mailbox: " INBOX " with uid
// 42 becomes "inbox|42".
QString mailMessageServerKey(const QString &mailbox, qint64 uid)
{
    return mailbox.trimmed().toLower() + QLatin1Char('|') + QString::number(uid);
}
