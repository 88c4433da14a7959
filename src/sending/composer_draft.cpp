/*
 * Turns the composer's fields into a message of the draft mailbox and back again. draftMessage
 * writes a complete mail source whose X-Tavrimail headers and base64 body carry the input as
 * typed, and fills the message's own fields with trimmed or placeholder text. After checking the
 * mailbox, composerDraftFromMessage rebuilds the draft from that source alone, ignoring the
 * ordinary To and Subject headers. Both directions share the header names and the base64 encoding,
 * so a change to one needs the matching change to the other.
 */
#include "sending/composer_draft.h"

#include "attachments/safe_file_names.h"
#include "sending/outgoing_message.h"
#include "sending/send_flow.h"

#include <QLocale>

namespace {

const QByteArray draftMarkHeader = QByteArrayLiteral("X-Tavrimail-Draft");
const QByteArray recipientsHeader = QByteArrayLiteral("X-Tavrimail-Draft-Recipients");
const QByteArray subjectHeader = QByteArrayLiteral("X-Tavrimail-Draft-Subject");
const QByteArray attachmentHeader = QByteArrayLiteral("X-Tavrimail-Draft-Attachment");
const QByteArray replyHeader = QByteArrayLiteral("X-Tavrimail-Draft-Reply-To");
constexpr qsizetype foldWidth = 76;

// A header whose value is base64, folded into continuation lines.
void appendEncodedHeader(QByteArray &out, const QByteArray &name, const QString &value)
{
    // Base64 keeps line breaks and non-ASCII characters of the value out of the header, so a
    // subject containing a newline cannot end its line early.
    const QByteArray encoded = value.toUtf8().toBase64();
    out += name + ": ";
    // The at == 0 test lets the loop run once for an empty value, leaving an empty header. 100
    // encoded characters become 76, then a line break and a space, then 24.
    for (qsizetype at = 0; at < encoded.size() || at == 0; at += foldWidth) {
        if (at > 0) out += "\n ";
        out += encoded.mid(at, foldWidth);
    }
    out += '\n';
}

QByteArray rfc2822Date(const QDateTime &moment)
{
    // UTC makes the literal +0000 true, and the C locale keeps day and month names English
    // whatever the user's language.
    return QLocale::c().toString(moment.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss +0000")).toLatin1();
}

QString rowSender(const QString &recipients)
{
    const QStringList parsed = parseRecipientAddresses(recipients);
    return parsed.isEmpty() ? QStringLiteral("(sem destinatário)") : parsed.join(QStringLiteral(", "));
}

struct HeaderField {
    QByteArray name;
    QByteArray value;  // unfolded
};

// The header fields of an octet-text source and where its body starts.
QList<HeaderField> headerFields(const QByteArray &source, qsizetype &bodyStart)
{
    QList<HeaderField> fields;
    qsizetype at = 0;
    bodyStart = source.size();
    while (at < source.size()) {
        qsizetype end = source.indexOf('\n', at);
        if (end < 0) end = source.size();
        QByteArray line = source.mid(at, end - at);
        if (line.endsWith('\r')) line.chop(1);
        at = end + 1;
        if (line.isEmpty()) {
            bodyStart = qMin(at, source.size());
            break;
        }
        if ((line.startsWith(' ') || line.startsWith('\t')) && !fields.isEmpty()) {
            // Continuation pieces are joined without a space, which suits the base64 values
            // written here but would run words together in an ordinary folded header.
            fields.last().value += line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        fields.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return fields;
}

QString decodedValue(const QByteArray &base64)
{
    return QString::fromUtf8(QByteArray::fromBase64(base64));
}

} // namespace

bool isDraftMessage(const MailMessage &message)
{
    return message.mailbox == draftMailbox;
}

MailMessage draftMessage(const ComposerDraft &draft, const QString &accountAddress, const QDateTime &savedAt)
{
    QByteArray source;
    if (!accountAddress.isEmpty()) source += "From: " + accountAddress.toUtf8() + '\n';
    source += "To: " + encodeSubjectHeaderValue(parseRecipientAddresses(draft.recipients).join(QStringLiteral(", ")))
        + '\n';
    source += "Subject: " + encodeSubjectHeaderValue(draft.subject) + '\n';
    source += "Date: " + rfc2822Date(savedAt) + '\n';
    source += "MIME-Version: 1.0\n";
    source += "Content-Type: text/plain; charset=utf-8\n";
    source += "Content-Transfer-Encoding: base64\n";
    source += draftMarkHeader + ": 1\n";
    appendEncodedHeader(source, recipientsHeader, draft.recipients);
    appendEncodedHeader(source, subjectHeader, draft.subject);
    // One header per path, in order; the files themselves are not stored, just their paths.
    for (const QString &path : draft.attachmentPaths) appendEncodedHeader(source, attachmentHeader, path);
    // The presence of this header is what marks a reply on reading, so it is written even with an
    // empty key.
    if (draft.isReply) appendEncodedHeader(source, replyHeader, draft.replyToServerKey);
    source += '\n';
    const QByteArray body = draft.body.toUtf8().toBase64();
    for (qsizetype at = 0; at < body.size(); at += foldWidth) source += body.mid(at, foldWidth) + '\n';

    MailMessage message;
    message.folder = FolderNames::drafts;
    message.mailbox = draftMailbox;
    message.uid = 0;
    message.sender = rowSender(draft.recipients);
    message.senderEmail = accountAddress;
    // A subject of blanks gets the placeholder here, while subjectHeader in the source keeps the
    // blanks.
    message.subject = draft.subject.trimmed().isEmpty() ? QStringLiteral("(sem assunto)") : draft.subject.trimmed();
    const QString text = draft.body.trimmed();
    message.preview = mailPreviewText(text);
    message.body = text;
    // Latin-1 stands for one character per byte; reading the draft reverses it with toLatin1, so
    // the UTF-8 bytes in From are not encoded twice.
    message.rawBody = PackedText::fromLatin1(source);
    for (const QString &path : draft.attachmentPaths) message.attachmentNames << fileNameFromPath(path);
    message.time = QStringLiteral("Agora");
    message.receivedAt = savedAt.toUTC().toString(Qt::ISODateWithMs);
    message.unread = false;
    return message;
}

std::optional<ComposerDraft> composerDraftFromMessage(const MailMessage &message)
{
    if (!isDraftMessage(message)) return std::nullopt;
    const QByteArray source = message.rawBody.toString().toLatin1();
    qsizetype bodyStart = 0;
    const QList<HeaderField> fields = headerFields(source, bodyStart);
    ComposerDraft draft;
    bool marked = false;
    for (const HeaderField &field : fields) {
        if (field.name == draftMarkHeader.toLower()) marked = true;
        else if (field.name == recipientsHeader.toLower()) draft.recipients = decodedValue(field.value);
        else if (field.name == subjectHeader.toLower()) draft.subject = decodedValue(field.value);
        else if (field.name == attachmentHeader.toLower()) draft.attachmentPaths.append(decodedValue(field.value));
        else if (field.name == replyHeader.toLower()) {
            draft.isReply = true;
            draft.replyToServerKey = decodedValue(field.value);
        }
    }
    // Being in the draft mailbox is not enough: a source without the mark header gives no draft.
    if (!marked) return std::nullopt;
    QByteArray body = source.mid(bodyStart);
    body.replace('\n', QByteArray()).replace('\r', QByteArray());
    draft.body = QString::fromUtf8(QByteArray::fromBase64(body));
    return draft;
}
