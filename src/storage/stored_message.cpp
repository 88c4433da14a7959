#include "storage/stored_message.h"

#include "imap/fetch_parsing.h"
#include "imap/reply_lines.h"
#include "mime/attachment_discovery.h"
#include "text/ecma_whitespace.h"
#include "mime/header_decoding.h"
#include "mime/header_lines.h"
#include "mime/mail_dates.h"
#include "mime/readable_text.h"
#include "text/ascii_text.h"
#include "text/ecma_regex.h"
#include "text/json_text.h"
#include "storage/repair_pipeline.h"
#include "storage/stored_message_fields.h"
#include "storage/stored_message_reader.h"
#include "text/utf8_check.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const QString fallbackBodyText = QStringLiteral("Mensagem recebida.");
const QString noSubjectText = QStringLiteral("(sem assunto)");

// A line of the raw source that starts a message header block.
bool hasHeaderLine(const QString &raw)
{
    return HeaderLineFinder(raw)
        .find(0, {QStringView(u"MIME-Version"), QStringView(u"Content-Type"), QStringView(u"From"),
                  QStringView(u"Return-Path")})
        .has_value();
}

// The first position from `from` on that holds '#', '@' or '{', or the
// text's size: where the markers of a text that needs repair can begin.
// Mail text holds few of them, so the search goes eight at a time.
qsizetype nextRepairMarker(QStringView text, qsizetype from)
{
    const char16_t *s = text.utf16();
    const qsizetype size = text.size();
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i hash = _mm_set1_epi16(u'#'), commercialAt = _mm_set1_epi16(u'@'), brace = _mm_set1_epi16(u'{');
    for (; at + 8 <= size; at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, hash), _mm_cmpeq_epi16(units, commercialAt)),
                                          _mm_cmpeq_epi16(units, brace));
        if (const int mask = _mm_movemask_epi8(hits))
            return at + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; at < size; ++at) {
        if (s[at] == u'#' || s[at] == u'@' || s[at] == u'{')
            return at;
    }
    return size;
}

// The same over Latin-1 octets, sixteen at a time.
qsizetype nextRepairMarker(QByteArrayView text, qsizetype from)
{
    const char *s = text.data();
    const qsizetype size = text.size();
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i hash = _mm_set1_epi8('#'), commercialAt = _mm_set1_epi8('@'), brace = _mm_set1_epi8('{');
    for (; at + 16 <= size; at += 16) {
        const __m128i octets = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(octets, hash), _mm_cmpeq_epi8(octets, commercialAt)), _mm_cmpeq_epi8(octets, brace));
        if (const int mask = _mm_movemask_epi8(hits))
            return at + std::countr_zero(unsigned(mask));
    }
#endif
    for (; at < size; ++at) {
        if (s[at] == '#' || s[at] == '@' || s[at] == '{')
            return at;
    }
    return size;
}

// Whether a text from a repair marker on (see nextRepairMarker) starts one
// of the words that call for the repair by themselves: CSS that Outlook and
// media queries left in a body. For QStringView and QByteArrayView.
template <typename View>
bool startsRepairWord(View rest)
{
    return rest.startsWith(QLatin1StringView("#outlook")) || rest.startsWith(QLatin1StringView("@media"));
}

// Whole stored texts that are known bad results of earlier cleaning
// (compared after trimming).
template <typename View>
bool isKnownBadStoredText(View trimmed)
{
    return trimmed == QStringView(u"-- )") || trimmed == QStringView(u"--") || trimmed == QStringView(u")")
           || trimmed == QStringView(fallbackBodyText);
}

// Whether a stored body held as Latin-1 octets is in its final form as it
// stands, told from the octets: storedMailTextNeedsRepair would answer false
// and sanitizeStoredText would give it back unchanged. Bodies written by this
// version are; any other answer (false) leaves it to those two.
bool isFinalLatin1Body(QByteArrayView latin1)
{
    if (latin1.isEmpty())
        return false;
    const auto first = static_cast<unsigned char>(latin1.front());
    const auto last = static_cast<unsigned char>(latin1.back());
    // A fetch item line starts with "BODY"; trimming must leave the text as it is.
    if (first == 'B' || first == 'b' || QChar(first).isSpace() || QChar(last).isSpace())
        return false;
    if (isKnownBadStoredText(QLatin1StringView(latin1)))
        return false;
    // The repair markers: "#outlook" and "@media" call for the repair, and a
    // brace may open a CSS rule, which only the full check tells. Any other
    // "#" or "@" (an address, a hashtag) is text.
    for (qsizetype at = nextRepairMarker(latin1, 0); at < latin1.size(); at = nextRepairMarker(latin1, at + 1)) {
        const QByteArrayView rest = latin1.sliced(at);
        if (rest.front() == '{' || startsRepairWord(rest))
            return false;
    }
    return isPlainlyCleanLatin1MailText(latin1);
}

QString utcIsoTimestamp(const QDateTime &instant)
{
    return instant.toUTC().toString(Qt::ISODateWithMs);
}

// --- reading typed values -------------------------------------------------

enum class Read { ok, null, wrongType };

// A string value or null, read by `readString` (a Reader member).
template <typename Text>
Read readTextValue(jsontext::Reader &reader, std::optional<Text> &out,
                   std::optional<Text> (jsontext::Reader::*readString)())
{
    switch (reader.peek()) {
    case jsontext::Kind::null:
        reader.readNull();
        out.reset();
        return Read::null;
    case jsontext::Kind::string:
        out = (reader.*readString)();
        return out ? Read::ok : Read::wrongType;
    default:
        return Read::wrongType;
    }
}

Read readValue(jsontext::Reader &reader, std::optional<QString> &out)
{
    return readTextValue(reader, out, &jsontext::Reader::readString);
}

Read readValue(jsontext::Reader &reader, std::optional<PackedText> &out)
{
    return readTextValue(reader, out, &jsontext::Reader::readPackedString);
}

Read readValue(jsontext::Reader &reader, std::optional<qint64> &out)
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

Read readValue(jsontext::Reader &reader, std::optional<bool> &out)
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
Read readValue(jsontext::Reader &reader, std::optional<QStringList> &out)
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

// The same rules for a map decoded by QJsonDocument: false for a value of the
// wrong type, an absent or null value leaves the field empty.
bool valueFromJson(const QJsonValue &value, std::optional<QString> &out)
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

bool valueFromJson(const QJsonValue &value, std::optional<PackedText> &out)
{
    std::optional<QString> text;
    if (!valueFromJson(value, text))
        return false;
    if (text)
        out = PackedText(*text);
    else
        out.reset();
    return true;
}

bool valueFromJson(const QJsonValue &value, std::optional<qint64> &out)
{
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isDouble())
        return false;
    const qint64 integer = value.toInteger();
    if (double(integer) != value.toDouble())
        return false;
    out = integer;
    return true;
}

// An array whose string elements are kept and other elements skipped.
bool valueFromJson(const QJsonValue &value, std::optional<QStringList> &out)
{
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isArray())
        return false;
    QStringList names;
    for (const QJsonValue &name : value.toArray()) {
        if (name.isString())
            names.append(name.toString());
    }
    out = std::move(names);
    return true;
}

bool valueFromJson(const QJsonValue &value, std::optional<bool> &out)
{
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

// --- writing typed values -------------------------------------------------

QJsonValue toJsonValue(const QString &value) { return value; }
QJsonValue toJsonValue(const PackedText &value) { return value.toString(); }
QJsonValue toJsonValue(qint64 value) { return QJsonValue(value); }
QJsonValue toJsonValue(bool value) { return value; }
QJsonValue toJsonValue(const QStringList &value) { return QJsonArray::fromStringList(value); }

void appendJsonValue(QByteArray &out, const QString &value) { jsontext::appendString(out, value); }
void appendJsonValue(QByteArray &out, const PackedText &value)
{
    if (value.isDeferred()) {
        const std::shared_ptr<const DeferredOctets> kept = value.deferredOctets();
        if (const auto *literal = dynamic_cast<const CacheFileLiteral *>(kept.get())) {
            if (!literal->appendTo(out))
                throw UnreadableDeferredText();
            return;
        }
        const std::optional<QByteArray> octets = value.readOctets();
        if (!octets)
            throw UnreadableDeferredText();
        jsontext::appendLatin1String(out, *octets);
    } else if (value.isPacked())
        jsontext::appendLatin1String(out, value.latin1());
    else
        jsontext::appendString(out, value.utf16());
}
void appendJsonValue(QByteArray &out, qint64 value) { out.append(QByteArray::number(value)); }
void appendJsonValue(QByteArray &out, bool value) { out.append(value ? "true" : "false"); }
void appendJsonValue(QByteArray &out, const QStringList &value) { jsontext::appendStringList(out, value); }

} // namespace

// --- field reading -------------------------------------------------------

namespace {

// The string literal read from `from` (after a key's colon) to `end`: without
// the white space before it.
QByteArrayView literalEndingAt(const char *from, const char *end)
{
    while (from < end && (*from == ' ' || *from == '\t' || *from == '\n' || *from == '\r'))
        ++from;
    return QByteArrayView(from, end - from);
}

} // namespace

std::optional<StoredMessageFields> readStoredMessageFields(jsontext::Reader &reader)
{
    StoredMessageFields f;
    if (!reader.beginObject())
        return std::nullopt;
    while (auto key = reader.nextKey()) {
        bool known = false;
        Read result = Read::ok;
        storedfields::forEachField([&](const auto &field) {
            if (!known && *key == field.key) {
                known = true;
                const char *before = reader.position();
                result = readValue(reader, f.*field.stored);
                if constexpr (std::is_same_v<std::decay_t<decltype(f.*field.stored)>, std::optional<PackedText>>) {
                    if (field.stored == &StoredMessageFields::rawBody)
                        f.rawBodyLiteral = f.rawBody ? literalEndingAt(before, reader.position()) : QByteArrayView();
                }
            }
        });
        if (!known && !reader.skipValue())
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
    bool wellTyped = true;
    storedfields::forEachField([&](const auto &field) {
        wellTyped = wellTyped && valueFromJson(map.value(field.key), f.*field.stored);
    });
    if (!wellTyped)
        return std::nullopt;
    return f;
}

// --- repairs -------------------------------------------------------------

MailMessage repairStoredMessage(StoredMessageFields &&f)
{
    MailMessage m;

    // 1. The raw source, without any IMAP framing left in it by older versions.
    // The record keeps it as it was read when the cleaning would give it back
    // unchanged, as it does for any source this version wrote; that is told
    // from the octets. The repairs below read it as QString, widened only
    // for the few that need it.
    PackedText storedSource = f.rawBody ? std::move(*f.rawBody) : f.body.value_or(PackedText());
    f.rawBody.reset();
    std::optional<QString> sourceText;
    bool sourceKeptAsRead = false;
    if (storedSource.isPacked() && isCleanFetchedSource(storedSource.latin1())) {
        m.rawBody = std::move(storedSource);
        sourceKeptAsRead = true;
    } else {
        const QString storedSourceText = storedSource.toString();
        sourceText = cleanImapFetchedMessage(storedSourceText);
        m.rawBody = sourceText->constData() == storedSourceText.constData() ? std::move(storedSource)
                                                                             : PackedText(*sourceText);
    }
    const auto source = [&]() -> const QString & {
        if (!sourceText)
            sourceText = m.rawBody.toString();
        return *sourceText;
    };

    // 2-4. Body and preview: sanitised as stored, or rebuilt from the source
    // when the stored text is a known bad result of earlier cleaning.
    // A body in its final form stays as it was read, packed; others are
    // checked and sanitised as QString.
    const PackedText storedBody = f.body.value_or(PackedText());
    const bool finalBody = storedBody.isPacked() && isFinalLatin1Body(storedBody.latin1());
    const QString storedBodyText = finalBody ? QString() : storedBody.toString();
    const QString storedPreview = f.preview.value_or(QString());
    QString repaired;
    if (((!finalBody && storedMailTextNeedsRepair(storedBodyText)) || storedMailTextNeedsRepair(storedPreview))
        && hasHeaderLine(source())) {
        repaired = visibleMailTextFromMime(source());
    }
    if (!repaired.isEmpty()) {
        // Cut at 180 characters, a preview can end in " ..." that the next
        // restore would clean again: clean it now, so a repaired message
        // restores unchanged from then on.
        m.preview = sanitizeStoredText(mailPreviewText(repaired));
        m.body = std::move(repaired);
    } else {
        m.body = finalBody ? storedBody : PackedText(sanitizeStoredText(storedBodyText));
        m.preview = sanitizeStoredText(storedPreview);
    }

    // 5. Sender: a mis-decoded stored name gives way to the source's From name.
    m.sender = decodeMailHeader(f.sender.value_or(QString()));
    if (m.sender.contains(QChar::ReplacementCharacter)) {
        const QString name = senderNameFromMailHeader(cachedMailHeaderValue(source(), QStringLiteral("From")));
        if (!name.isEmpty())
            m.sender = name;
    }

    // 6. Subject, the same way.
    m.subject = decodeMailHeader(f.subject ? *f.subject : noSubjectText);
    if (m.subject.contains(QChar::ReplacementCharacter)) {
        const QString subject =
            decodeMailHeader(cachedMailHeaderValue(source(), QStringLiteral("Subject"))).trimmed();
        if (!subject.isEmpty())
            m.subject = subject;
    }

    // 7. "Agora" was the display time of a message just sent; a source with a
    // date header gets its real time back.
    m.time = f.time.value_or(QString());
    if (m.time == u"Agora") {
        const QString formatted = formatMailDisplayTime(cachedMailHeaderValue(source(), QStringLiteral("Date")));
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
    // Most sources name no attachment, which the octets tell without the walk.
    // (A source that was not read packed has been widened already.)
    const bool walkSource = sourceText.has_value() || mayNameAttachments(m.rawBody.latin1());
    m.attachmentNames =
        sanitizeStoredAttachmentNames(f.attachmentNames.value_or(QStringList()), walkSource ? source() : QString());

    // 10.
    if (f.receivedAt) {
        m.receivedAt = std::move(*f.receivedAt);
    } else if (const auto date = parseMailDate(cachedMailHeaderValue(source(), QStringLiteral("Date")))) {
        m.receivedAt = utcIsoTimestamp(*date);
    }

    // 11.
    m.unread = f.unread.value_or(false);

    // A source kept as read can stay in the cache file it came from.
    if (sourceKeptAsRead && f.rawBodyPlace)
        m.rawBody = deferToCacheFile(m.rawBody, *f.rawBodyPlace);
    return m;
}

bool readStoredMessageArray(jsontext::Reader &reader, StoredMessageRepairPipeline &repairs,
                            const ConsumedInput &consumed, InputWindow *window)
{
    if (!readWithinWindow(reader, window,
                          [&reader] { return reader.peek() == jsontext::Kind::array && reader.beginArray(); }))
        return false;
    for (;;) {
        bool another = false;
        std::optional<StoredMessageFields> fields;
        const bool read = readWithinWindow(reader, window, [&] {
            fields.reset();
            another = reader.nextElement();
            if (reader.failed())
                return false;
            if (!another)
                return true;
            if (reader.peek() != jsontext::Kind::object)
                return reader.skipValue() && !stoppedAtWindowEnd(reader, window);
            fields = readStoredMessageFields(reader);
            return fields.has_value();
        });
        if (!read)
            return false;
        if (!another)
            break;
        if (fields) {
            if (window && !fields->rawBodyLiteral.isEmpty())
                fields->rawBodyPlace = window->placeOf(fields->rawBodyLiteral);
            fields->rawBodyLiteral = {};
            repairs.add(std::move(*fields));
            if (consumed)
                consumed(reader.position());
        }
    }
    return !reader.failed();
}

// --- public interface ----------------------------------------------------

StoredMessageMap toMap(const MailMessage &m)
{
    StoredMessageMap map;
    map.reserve(std::tuple_size_v<decltype(storedfields::table)>);
    storedfields::forEachField([&](const auto &field) {
        if (field.written)
            map.append({QString(field.key), toJsonValue(m.*field.message)});
    });
    return map;
}

std::optional<MailMessage> fromMap(const QJsonObject &map)
{
    auto fields = storedMessageFieldsFromObject(map);
    if (!fields)
        return std::nullopt;
    return repairStoredMessage(std::move(*fields));
}

QByteArray storedMessageJson(const MailMessage &m, StoredLiteral *rawBody)
{
    QByteArray out;
    out.reserve(m.rawBody.size() + m.body.size() + m.preview.size() + 512);
    char separator = '{';
    storedfields::forEachField([&](const auto &field) {
        if (!field.written)
            return;
        out.append(separator);
        separator = ',';
        out.append('"').append(field.key.data(), field.key.size()).append("\":");
        const qsizetype at = out.size();
        appendJsonValue(out, m.*field.message);
        if constexpr (std::is_same_v<std::decay_t<decltype(m.*field.message)>, PackedText>) {
            if (rawBody && field.message == &MailMessage::rawBody)
                *rawBody = {at, out.size() - at, writtenBytesCheck(QByteArrayView(out).sliced(at, out.size() - at))};
        }
    });
    out.append('}');
    // The text is kept until the next save (see encoded_message_cache.h):
    // room left over from growing the buffer is given back.
    if (out.capacity() - out.size() > 256)
        out.squeeze();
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
    if (!isFetchBodyItemLine(text) && isPlainlyCleanMailText(text))
        return text;

    // Stored texts are normally single lines without fetch items: the lines
    // are only split and joined when one of them has to go.
    QString joined = text;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (isFetchBodyItemLine(QStringView(text).sliced(start, end - start))) {
            QStringList kept;
            for (const QStringView line : QStringView(text).split(u'\n')) {
                if (!isFetchBodyItemLine(line))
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
    if (isKnownBadStoredText(trimmed))
        return true;
    // One pass finds both marker words and tells whether a brace occurs: no
    // rule without one, and most bodies have none, so the pattern rarely runs.
    bool brace = false;
    for (qsizetype at = nextRepairMarker(trimmed, 0); at < trimmed.size(); at = nextRepairMarker(trimmed, at + 1)) {
        const QStringView rest = trimmed.sliced(at);
        if (startsRepairWord(rest))
            return true;
        brace = brace || rest.front() == u'{';
    }
    return brace && cssRule.match(trimmed).hasMatch();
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
