/*
 * Turns account settings, deletion markers, passwords and message lists into JSON objects and
 * reads them back. The three small decoders parse a whole document, skip entries of the wrong
 * shape and give an empty map for unreadable text. The message cache goes through a streaming
 * reader instead and is all or nothing: one structural fault drops every account's list. Its entry
 * points, for bytes in memory and for an opened file seen through a window, end in one shared
 * routine. Object keys pass through accountKey in both directions, so the maps stay keyed alike.
 */
#include "storage/saved_state_codec.h"

#include "storage/cache_file_window.h"

#include "text/json_text.h"
#include "storage/repair_pipeline.h"
#include "storage/stored_message.h"
#include "storage/stored_message_reader.h"
#include "text/utf8_check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <limits>

namespace {

// The object of a stored JSON value, or nothing for blank text, malformed JSON
// or another top-level shape.
std::optional<QJsonObject> objectFromText(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

QString encodeAccountSettings(const AccountSettingsMap &settings)
{
    // Written by hand to keep the five fields in their fixed order.
    QByteArray out("{");
    bool first = true;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        const TavriAccountSettings &s = it.value();
        jsontext::appendString(out, accountKey(it.key()));
        out.append(":{\"incomingHost\":");
        jsontext::appendString(out, s.incomingHost);
        out.append(",\"incomingPort\":").append(QByteArray::number(s.incomingPort));
        out.append(",\"smtpHost\":");
        jsontext::appendString(out, s.smtpHost);
        out.append(",\"smtpPort\":").append(QByteArray::number(s.smtpPort));
        out.append(",\"smtpUseSsl\":").append(s.smtpUseSsl ? "true" : "false");
        out.append('}');
    }
    out.append('}');
    return QString::fromUtf8(out);
}

// QSet has no fixed iteration order, so the markers are sorted to make equal sets give equal text.
// The order is that of strings, not numbers: "inbox|12" comes before "inbox|7".
QString encodeAccountUidSets(const AccountMarkerSets &markers)
{
    QByteArray out("{");
    bool first = true;
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        QStringList sorted(it.value().cbegin(), it.value().cend());
        sorted.sort();
        jsontext::appendString(out, accountKey(it.key()));
        out.append(':');
        jsontext::appendStringList(out, sorted);
    }
    out.append('}');
    return QString::fromUtf8(out);
}

// A raw body deferred to the cache file is read while its message is encoded. If that read fails,
// UnreadableDeferredText passes through here and the caller gets no partial object.
QByteArray encodeAccountMessageCache(const AccountMessageLists &lists)
{
    QByteArray out("{");
    bool first = true;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        jsontext::appendString(out, accountKey(it.key()));
        out.append(':');
        out.append(listToJsonUtf8(it.value()));
    }
    out.append('}');
    return out;
}

// Starts from a default-constructed record and judges each field alone, so one bad value does not
// cost the others.
TavriAccountSettings accountSettingsFromMap(const QJsonObject &map)
{
    TavriAccountSettings settings;
    const auto text = [&](const char *key, QString fallback) {
        const QJsonValue v = map.value(QLatin1String(key));
        return v.isString() ? v.toString() : fallback;
    };
    const auto integer = [&](const char *key, int fallback) {
        const QJsonValue v = map.value(QLatin1String(key));
        if (!v.isDouble())
            return fallback;
        const double d = v.toDouble();
        // A port is a whole number an int holds; anything else keeps the
        // default (converting an out-of-range double to int is undefined).
        if (!(d >= double(std::numeric_limits<int>::min()) && d <= double(std::numeric_limits<int>::max())))
            return fallback;
        // The round trip through int rejects fractions: 993.0 gives 993, while 993.5 would become
        // 993, differs and takes the fallback.
        if (d != double(int(d)))
            return fallback;
        return int(d);
    };
    settings.incomingHost = text("incomingHost", settings.incomingHost);
    settings.incomingPort = integer("incomingPort", settings.incomingPort);
    settings.smtpHost = text("smtpHost", settings.smtpHost);
    settings.smtpPort = integer("smtpPort", settings.smtpPort);
    const QJsonValue ssl = map.value(QLatin1String("smtpUseSsl"));
    settings.smtpUseSsl = ssl.isBool() ? ssl.toBool() : settings.smtpUseSsl;
    return settings;
}

AccountSettingsMap decodeAccountSettings(const std::optional<QString> &text)
{
    AccountSettingsMap result;
    const auto object = objectFromText(text);
    if (!object)
        return result;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it.value().isObject())
            continue;
        result.insert(accountKey(it.key()), accountSettingsFromMap(it.value().toObject()));
    }
    return result;
}

// Accepts full "mailbox|uid" markers as well as bare UIDs, which are taken to belong to the inbox.
// Elements that fit neither form are dropped without losing the rest of the set.
AccountMarkerSets decodeAccountUidSets(const std::optional<QString> &text)
{
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+\\z"));
    AccountMarkerSets result;
    const auto object = objectFromText(text);
    if (!object)
        return result;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it.value().isArray())
            continue;
        QSet<QString> markers;
        for (const QJsonValue &element : it.value().toArray()) {
            QString marker;
            if (element.isString()) {
                marker = element.toString();
            } else if (element.isDouble()) {
                const double d = element.toDouble();
                // A whole number becomes plain digits, so 42 passes the pattern below as "42". A
                // fraction such as 1.5 becomes "1.5", which has no bar and fails the pattern, so
                // it is dropped.
                marker = d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
            } else if (element.isBool()) {
                marker = element.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            } else {
                continue;  // null, arrays and objects carry no marker
            }
            // mailMessageServerKey trims and lower-cases the mailbox, so markers need the same
            // form to match it: "INBOX|7" becomes "inbox|7".
            marker = marker.trimmed().toLower();
            if (marker.contains(u'|')) {
                markers.insert(marker);
            } else if (decimal.match(marker).hasMatch()) {
                bool ok = false;
                // Going through a number removes leading zeros, so "007" and "7" both give
                // "inbox|7". Digits beyond the range of qint64 leave ok false and add no marker.
                const qint64 uid = marker.toLongLong(&ok);
                if (ok)
                    markers.insert(QStringLiteral("inbox|") + QString::number(uid));
            }
        }
        // An array without usable markers still gives its account an entry, with an empty set.
        result.insert(accountKey(it.key()), markers);
    }
    return result;
}

AccountPasswords decodeAccountPasswords(const std::optional<QString> &text)
{
    AccountPasswords result;
    const auto object = objectFromText(text);
    if (!object)
        return result;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (it.value().isString())
            result.insert(accountKey(it.key()), it.value().toString());
    }
    return result;
}

// Without a releaser the callback is empty, which readStoredMessageArray tests before calling.
// Otherwise the releaser must live until this call returns, as the callback holds only its
// pointer.
std::optional<AccountMessageLists> readAccountMessageCache(QByteArrayView utf8, ConsumedInputReleaser *releaser)
{
    if (!releaser)
        return readAccountMessageCache(utf8, ConsumedInput());
    return readAccountMessageCache(utf8, [releaser](const char *position) { releaser->releaseBefore(position); });
}

namespace {

// The routine behind every entry point; window is null when all the bytes are in memory. Each step
// is a lambda that assigns its results afresh, so running it again keeps nothing from an earlier
// attempt. A step that fails ends the whole read with nothing.
std::optional<AccountMessageLists> readAccountMessageCache(jsontext::Reader &reader, const ConsumedInput &consumed,
                                                           InputWindow *window)
{
    if (!readWithinWindow(reader, window,
                          [&reader] { return reader.peek() == jsontext::Kind::object && reader.beginObject(); }))
        return std::nullopt;
    // All accounts' messages go through one pipeline, so that the repairs
    // use every core whatever the number of accounts.
    StoredMessageRepairPipeline repairs;
    // The pipeline returns one flat list, so the reading order and the counts kept here are what
    // assign messages to accounts again.
    QList<std::pair<QString, qsizetype>> accounts;  // account key, number of messages
    for (;;) {
        std::optional<QString> key;
        if (!readWithinWindow(reader, window, [&] {
                key = reader.nextKey();
                // nextKey gives no key both at the end of the object and on an error; only
                // failed() tells them apart.
                return !reader.failed();
            }))
            return std::nullopt;
        if (!key)
            break;
        bool skipped = false;
        if (!readWithinWindow(reader, window, [&] {
                skipped = reader.peek() != jsontext::Kind::array;
                // An array is only peeked at here and left for readStoredMessageArray. A skipped
                // value may look complete merely because the window ends inside it, as with 1234
                // cut after 12, so stopping at that end does not count as success.
                return !skipped || (reader.skipValue() && !stoppedAtWindowEnd(reader, window));
            }))
            return std::nullopt;
        if (skipped)
            continue;
        const qsizetype before = repairs.added();
        if (!readStoredMessageArray(reader, repairs, consumed, window))
            return std::nullopt;
        // The difference counts messages added, not array elements: an array of an object, a null
        // and an object gives 2, as the null is skipped.
        accounts.append({accountKey(*key), repairs.added() - before});
    }
    // Nothing but white space after the object, to the very end.
    if (!readWithinWindow(reader, window, [&] {
            return !reader.failed() && reader.atEnd() && !stoppedAtWindowEnd(reader, window);
        }))
        return std::nullopt;
    // The slices below rely on finish returning the messages in the order they were added. With
    // counts 3 and 2, the first account takes positions 0 to 2 and the second 3 to 4.
    const QList<MailMessage> messages = repairs.finish();
    AccountMessageLists result;
    qsizetype at = 0;
    for (const auto &[key, count] : accounts) {
        // If two stored keys give the same account key, the later list replaces the earlier one.
        // The position advances in either case, so the following accounts keep their own messages.
        result.insert(key, messages.mid(at, count));
        at += count;
    }
    return result;
}

} // namespace

// With no window, no place in a file is noted for the raw bodies, so they are not deferred to the
// cache file.
std::optional<AccountMessageLists> readAccountMessageCache(QByteArrayView utf8, const ConsumedInput &consumed)
{
    jsontext::Reader reader(utf8);
    return readAccountMessageCache(reader, consumed, nullptr);
}

// A windowBytes of zero or less selects the default span. Reading through the window also notes
// where each raw body lies, which lets a source kept as read stay in the file.
std::optional<AccountMessageLists> readAccountMessageCache(const std::shared_ptr<const cachefile::OpenedCacheFile> &file,
                                                           qsizetype windowBytes)
{
    CacheFileWindow window(file, windowBytes > 0 ? windowBytes : CacheFileWindow::defaultSpan);
    if (!window.start())
        return std::nullopt;
    jsontext::Reader reader(window.view());
    return readAccountMessageCache(reader, {}, &window);
}

AccountMessageLists decodeAccountMessageCacheUtf8(QByteArrayView utf8, bool *wellFormed)
{
    // Cleared first so that each early return reports failure. Blank text gives an empty map and
    // false, whereas "{}" gives an empty map and true.
    if (wellFormed)
        *wellFormed = false;
    if (utf8.trimmed().isEmpty() || !isValidUtf8Text(utf8))
        return {};
    auto lists = readAccountMessageCache(utf8);
    if (!lists)
        return {};
    if (wellFormed)
        *wellFormed = true;
    return std::move(*lists);
}

AccountMessageLists decodeAccountMessageCache(const std::optional<QString> &text)
{
    if (!text)
        return {};
    // The temporary UTF-8 bytes live until the full expression ends, so the view passed on stays
    // valid throughout the call.
    return decodeAccountMessageCacheUtf8(text->toUtf8());
}
