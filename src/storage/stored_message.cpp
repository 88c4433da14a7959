#include "storage/stored_message.h"

#include "imap/fetch_parsing.h"
#include "mime/attachment_discovery.h"
#include "text/ecma_whitespace.h"
#include "mime/header_decoding.h"
#include "mime/mail_dates.h"
#include "mime/readable_text.h"
#include "text/ecma_regex.h"
#include "text/json_text.h"
#include "storage/repair_pipeline.h"
#include "storage/stored_message_reader.h"
#include "text/utf8_check.h"

#include <QJsonArray>
#include <QRegularExpression>


namespace {

const QString fallbackBodyText = QStringLiteral("Mensagem recebida.");
const QString noSubjectText = QStringLiteral("(sem assunto)");

// A line of the raw source that starts a message header block.
bool hasHeaderLine(const QString &raw)
{
    static const QRegularExpression headerLine(
        QStringLiteral("(?:^|(?<=[\\n\\r\\x{2028}\\x{2029}]))(?:MIME-Version|Content-Type|From|Return-Path):"),
        QRegularExpression::CaseInsensitiveOption);
    return headerLine.match(raw).hasMatch();
}

bool startsWithAsciiCaseless(QStringView text, qsizetype at, QLatin1StringView word)
{
    if (text.size() - at < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = text[at + i].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        if (c != char16_t(word[i].unicode()))
            return false;
    }
    return true;
}

// A line of IMAP framing: white space, BODY or BODY.PEEK, then "[" (any case).
bool isFetchItemLine(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && isEcmaWhitespace(line[i].unicode()))
        ++i;
    if (!startsWithAsciiCaseless(line, i, QLatin1StringView("BODY")))
        return false;
    i += 4;
    if (startsWithAsciiCaseless(line, i, QLatin1StringView(".PEEK")))
        i += 5;
    return i < line.size() && line[i] == u'[';
}

QString utcIsoTimestamp(const QDateTime &instant)
{
    return instant.toUTC().toString(Qt::ISODateWithMs);
}

// --- reading typed values -------------------------------------------------

enum class Read { ok, null, wrongType };

Read readText(jsontext::Reader &reader, std::optional<QString> &out)
{
    switch (reader.peek()) {
    case jsontext::Kind::null:
        reader.readNull();
        out.reset();
        return Read::null;
    case jsontext::Kind::string:
        out = reader.readString();
        return out ? Read::ok : Read::wrongType;
    default:
        return Read::wrongType;
    }
}

Read readInteger(jsontext::Reader &reader, std::optional<qint64> &out)
{
    switch (reader.peek()) {
    case jsontext::Kind::null:
        reader.readNull();
        out.reset();
        return Read::null;
    case jsontext::Kind::number:
        out = reader.readInteger();
        return out ? Read::ok : Read::wrongType;
    default:
        return Read::wrongType;
    }
}

Read readBoolean(jsontext::Reader &reader, std::optional<bool> &out)
{
    switch (reader.peek()) {
    case jsontext::Kind::null:
        reader.readNull();
        out.reset();
        return Read::null;
    case jsontext::Kind::boolean:
        out = reader.readBool();
        return out ? Read::ok : Read::wrongType;
    default:
        return Read::wrongType;
    }
}

// An array whose string elements are kept and other elements skipped.
Read readNameList(jsontext::Reader &reader, std::optional<QStringList> &out)
{
    switch (reader.peek()) {
    case jsontext::Kind::null:
        reader.readNull();
        out.reset();
        return Read::null;
    case jsontext::Kind::array: {
        QStringList names;
        if (!reader.beginArray())
            return Read::wrongType;
        while (reader.nextElement()) {
            if (reader.peek() == jsontext::Kind::string) {
                auto name = reader.readString();
                if (!name)
                    return Read::wrongType;
                names.append(std::move(*name));
            } else if (!reader.skipValue()) {
                return Read::wrongType;
            }
        }
        if (reader.failed())
            return Read::wrongType;
        out = std::move(names);
        return Read::ok;
    }
    default:
        return Read::wrongType;
    }
}

// The same rules for a map decoded by QJsonDocument.
bool textFromJson(const QJsonValue &value, std::optional<QString> &out)
{
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

// --- field reading -------------------------------------------------------

std::optional<StoredMessageFields> readStoredMessageFields(jsontext::Reader &reader)
{
    StoredMessageFields f;
    if (!reader.beginObject())
        return std::nullopt;
    while (auto key = reader.nextKey()) {
        Read result = Read::ok;
        const QString &k = *key;
        if (k == u"folder")
            result = readText(reader, f.folder);
        else if (k == u"mailbox")
            result = readText(reader, f.mailbox);
        else if (k == u"uid")
            result = readInteger(reader, f.uid);
        else if (k == u"sender")
            result = readText(reader, f.sender);
        else if (k == u"senderEmail")
            result = readText(reader, f.senderEmail);
        else if (k == u"subject")
            result = readText(reader, f.subject);
        else if (k == u"preview")
            result = readText(reader, f.preview);
        else if (k == u"body")
            result = readText(reader, f.body);
        else if (k == u"htmlBody")
            result = readText(reader, f.htmlBody);
        else if (k == u"rawBody")
            result = readText(reader, f.rawBody);
        else if (k == u"attachmentNames")
            result = readNameList(reader, f.attachmentNames);
        else if (k == u"time")
            result = readText(reader, f.time);
        else if (k == u"receivedAt")
            result = readText(reader, f.receivedAt);
        else if (k == u"unread")
            result = readBoolean(reader, f.unread);
        else if (!reader.skipValue())
            return std::nullopt;
        if (result == Read::wrongType || reader.failed())
            return std::nullopt;
    }
    if (reader.failed())
        return std::nullopt;
    return f;
}

std::optional<StoredMessageFields> storedMessageFieldsFromObject(const QJsonObject &map)
{
    StoredMessageFields f;
    const std::pair<const char16_t *, std::optional<QString> *> texts[] = {
        {u"folder", &f.folder},   {u"mailbox", &f.mailbox},   {u"sender", &f.sender},
        {u"senderEmail", &f.senderEmail}, {u"subject", &f.subject}, {u"preview", &f.preview},
        {u"body", &f.body},       {u"htmlBody", &f.htmlBody}, {u"rawBody", &f.rawBody},
        {u"time", &f.time},       {u"receivedAt", &f.receivedAt},
    };
    for (const auto &[key, field] : texts) {
        if (!textFromJson(map.value(QStringView(key)), *field))
            return std::nullopt;
    }

    const QJsonValue uid = map.value(QLatin1String("uid"));
    if (uid.isDouble()) {
        const double number = uid.toDouble();
        const qint64 integer = uid.toInteger();
        if (double(integer) != number)
            return std::nullopt;
        f.uid = integer;
    } else if (!uid.isUndefined() && !uid.isNull()) {
        return std::nullopt;
    }

    const QJsonValue names = map.value(QLatin1String("attachmentNames"));
    if (names.isArray()) {
        QStringList list;
        for (const QJsonValue &name : names.toArray()) {
            if (name.isString())
                list.append(name.toString());
        }
        f.attachmentNames = std::move(list);
    } else if (!names.isUndefined() && !names.isNull()) {
        return std::nullopt;
    }

    const QJsonValue unread = map.value(QLatin1String("unread"));
    if (unread.isBool())
        f.unread = unread.toBool();
    else if (!unread.isUndefined() && !unread.isNull())
        return std::nullopt;
    return f;
}

// --- repairs -------------------------------------------------------------

MailMessage repairStoredMessage(StoredMessageFields &&f)
{
    MailMessage m;

    // 1. The raw source, without any IMAP framing left in it by older versions.
    QString source = f.rawBody ? std::move(*f.rawBody) : f.body.value_or(QString());
    f.rawBody.reset();
    m.rawBody = cleanImapFetchedMessage(source);

    // 2-4. Body and preview: sanitised as stored, or rebuilt from the source
    // when the stored text is a known bad result of earlier cleaning.
    const QString storedBody = f.body.value_or(QString());
    const QString storedPreview = f.preview.value_or(QString());
    QString repaired;
    if ((storedMailTextNeedsRepair(storedBody) || storedMailTextNeedsRepair(storedPreview))
        && hasHeaderLine(m.rawBody)) {
        repaired = visibleMailTextFromMime(m.rawBody);
    }
    if (!repaired.isEmpty()) {
        m.preview = mailPreviewText(repaired);
        m.body = std::move(repaired);
    } else {
        m.body = sanitizeStoredText(storedBody);
        m.preview = sanitizeStoredText(storedPreview);
    }

    // 5. Sender: a mis-decoded stored name gives way to the source's From name.
    m.sender = decodeMailHeader(f.sender.value_or(QString()));
    if (m.sender.contains(QChar::ReplacementCharacter)) {
        const QString name = senderNameFromMailHeader(cachedMailHeaderValue(m.rawBody, QStringLiteral("From")));
        if (!name.isEmpty())
            m.sender = name;
    }

    // 6. Subject, the same way.
    m.subject = decodeMailHeader(f.subject ? *f.subject : noSubjectText);
    if (m.subject.contains(QChar::ReplacementCharacter)) {
        const QString subject =
            decodeMailHeader(cachedMailHeaderValue(m.rawBody, QStringLiteral("Subject"))).trimmed();
        if (!subject.isEmpty())
            m.subject = subject;
    }

    // 7. "Agora" was the display time of a message just sent; a source with a
    // date header gets its real time back.
    m.time = f.time.value_or(QString());
    if (m.time == u"Agora") {
        const QString formatted = formatMailDisplayTime(cachedMailHeaderValue(m.rawBody, QStringLiteral("Date")));
        if (!formatted.isEmpty())
            m.time = formatted;
    }

    // 8.
    m.folder = f.folder ? std::move(*f.folder) : FolderNames::inbox;
    m.mailbox = f.mailbox ? std::move(*f.mailbox) : QStringLiteral("INBOX");
    m.uid = f.uid.value_or(0);
    m.senderEmail = f.senderEmail.value_or(QString());
    m.htmlBody = f.htmlBody.value_or(QString());

    // 9.
    m.attachmentNames = sanitizeStoredAttachmentNames(f.attachmentNames.value_or(QStringList()), m.rawBody);

    // 10.
    if (f.receivedAt) {
        m.receivedAt = std::move(*f.receivedAt);
    } else if (const auto date = parseMailDate(cachedMailHeaderValue(m.rawBody, QStringLiteral("Date")))) {
        m.receivedAt = utcIsoTimestamp(*date);
    }

    // 11.
    m.unread = f.unread.value_or(false);
    return m;
}

bool readStoredMessageArray(jsontext::Reader &reader, StoredMessageRepairPipeline &repairs,
                            ConsumedInputReleaser *releaser)
{
    if (reader.peek() != jsontext::Kind::array || !reader.beginArray())
        return false;
    while (reader.nextElement()) {
        if (reader.peek() == jsontext::Kind::object) {
            auto fields = readStoredMessageFields(reader);
            if (!fields)
                return false;
            repairs.add(std::move(*fields));
            if (releaser)
                releaser->releaseBefore(reader.position());
        } else if (!reader.skipValue()) {
            return false;
        }
    }
    return !reader.failed();
}

// --- public interface ----------------------------------------------------

StoredMessageMap toMap(const MailMessage &m)
{
    return {
        {QStringLiteral("folder"), m.folder},
        {QStringLiteral("mailbox"), m.mailbox},
        {QStringLiteral("uid"), QJsonValue(m.uid)},
        {QStringLiteral("sender"), m.sender},
        {QStringLiteral("senderEmail"), m.senderEmail},
        {QStringLiteral("subject"), m.subject},
        {QStringLiteral("preview"), m.preview},
        {QStringLiteral("body"), m.body},
        {QStringLiteral("rawBody"), m.rawBody},
        {QStringLiteral("attachmentNames"), QJsonArray::fromStringList(m.attachmentNames)},
        {QStringLiteral("time"), m.time},
        {QStringLiteral("receivedAt"), m.receivedAt},
        {QStringLiteral("unread"), m.unread},
    };
}

std::optional<MailMessage> fromMap(const QJsonObject &map)
{
    auto fields = storedMessageFieldsFromObject(map);
    if (!fields)
        return std::nullopt;
    return repairStoredMessage(std::move(*fields));
}

QByteArray storedMessageJson(const MailMessage &m)
{
    using jsontext::appendString;
    QByteArray out;
    out.reserve(m.rawBody.size() + m.body.size() + m.preview.size() + 512);
    out.append("{\"folder\":");
    appendString(out, m.folder);
    out.append(",\"mailbox\":");
    appendString(out, m.mailbox);
    out.append(",\"uid\":");
    out.append(QByteArray::number(m.uid));
    out.append(",\"sender\":");
    appendString(out, m.sender);
    out.append(",\"senderEmail\":");
    appendString(out, m.senderEmail);
    out.append(",\"subject\":");
    appendString(out, m.subject);
    out.append(",\"preview\":");
    appendString(out, m.preview);
    out.append(",\"body\":");
    appendString(out, m.body);
    out.append(",\"rawBody\":");
    appendString(out, m.rawBody);
    out.append(",\"attachmentNames\":");
    jsontext::appendStringList(out, m.attachmentNames);
    out.append(",\"time\":");
    appendString(out, m.time);
    out.append(",\"receivedAt\":");
    appendString(out, m.receivedAt);
    out.append(",\"unread\":");
    out.append(m.unread ? "true" : "false");
    out.append('}');
    return out;
}

QByteArray listToJsonUtf8(const QList<MailMessage> &messages)
{
    QByteArray out("[");
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(storedMessageJson(messages.at(i)));
    }
    out.append(']');
    return out;
}

QString listToJson(const QList<MailMessage> &messages)
{
    return QString::fromUtf8(listToJsonUtf8(messages));
}

QList<MailMessage> listFromJsonUtf8(QByteArrayView utf8, bool *wellFormed)
{
    if (wellFormed)
        *wellFormed = false;
    if (!isValidUtf8Text(utf8))
        return {};
    jsontext::Reader reader(utf8);
    if (reader.peek() != jsontext::Kind::array) {
        // Well-formed JSON of another shape is an empty list, as is garbage.
        return {};
    }
    StoredMessageRepairPipeline repairs;
    if (!readStoredMessageArray(reader, repairs) || !reader.atEnd())
        return {};
    if (wellFormed)
        *wellFormed = true;
    return repairs.finish();
}

QList<MailMessage> listFromJson(const QString &text)
{
    return listFromJsonUtf8(text.toUtf8());
}

QString sanitizeStoredText(const QString &text)
{
    // Texts stored by this version are already in their final form.
    if (!isFetchItemLine(text) && isPlainlyCleanMailText(text))
        return text;

    // Stored texts are normally single lines without fetch items: the lines
    // are only split and joined when one of them has to go.
    QString joined = text;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (isFetchItemLine(QStringView(text).sliced(start, end - start))) {
            QStringList kept;
            for (const QStringView line : QStringView(text).split(u'\n')) {
                if (!isFetchItemLine(line))
                    kept.append(line.toString());
            }
            joined = kept.join(u'\n');
            break;
        }
        start = end + 1;
    }
    QString cleaned = cleanVisibleMailText(collapseEcmaWhitespace(joined));
    if (cleaned.isEmpty())
        return fallbackBodyText;
    return cleaned;
}

bool storedMailTextNeedsRepair(const QString &text)
{
    static const QRegularExpression cssRule(QStringLiteral("\\b(?:body|table|td|img)") + EcmaRegex::space
                                                + QStringLiteral("*\\{[^}]*\\}"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed == u"-- )" || trimmed == u"--" || trimmed == u")" || trimmed == fallbackBodyText)
        return true;
    // (A character search first: much faster than the substring search.)
    if ((trimmed.contains(u'#') && trimmed.contains(QLatin1String("#outlook")))
        || (trimmed.contains(u'@') && trimmed.contains(QLatin1String("@media"))))
        return true;
    // No rule without a brace; most bodies have none, so the pattern rarely runs.
    return trimmed.contains(u'{') && cssRule.match(trimmed).hasMatch();
}

QStringList sanitizeStoredAttachmentNames(const QStringList &names, const QString &rawSource)
{
    QStringList fromSource = attachmentNamesFromMime(rawSource);
    if (!fromSource.isEmpty())
        return fromSource;
    static const QRegularExpression hexResidue(QStringLiteral("^[0-9A-F]{2}\\z"));
    QStringList kept;
    kept.reserve(names.size());
    for (const QString &name : names) {
        if (!hexResidue.match(name.trimmed()).hasMatch())
            kept.append(name);
    }
    return kept;
}

QString mailMessageServerKey(const MailMessage &message)
{
    return mailMessageServerKey(message.mailbox, message.uid);
}

QString mailMessageServerKey(const QString &mailbox, qint64 uid)
{
    return mailbox.trimmed().toLower() + QLatin1Char('|') + QString::number(uid);
}
