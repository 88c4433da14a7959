/*
 * Turns journal records into bytes and back: a base record is one compact JSON object, a change
 * record is a JSON meta line followed by a second JSON object holding the new messages. Each
 * decoder undoes its encoder and gives nothing for a payload it can't accept, so a caller never
 * gets a half-filled record. The "record" value tells the two kinds apart. In a change, the
 * message lists are split: sizes and positions sit in the meta line, the messages after it, and
 * the account key joins them again in decodeChange.
 */
#include "storage/state_journal_record.h"

#include "storage/saved_state_codec.h"
#include "text/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace statejournal {

namespace {

const QString kBase = QStringLiteral("base");
const QString kChange = QStringLiteral("change");

// Gives an empty array, not a missing value, for an empty list; indicesOf relies on that, since it
// refuses anything that isn't an array.
QJsonArray indexArray(const QList<qsizetype> &indices)
{
    QJsonArray out;
    for (const qsizetype i : indices)
        out.append(qint64(i));
    return out;
}

// One element that isn't a number refuses the whole list, because skipping it would shift the
// later indices against the messages they belong to.
std::optional<QList<qsizetype>> indicesOf(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<qsizetype> out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (!v.isDouble())
            return std::nullopt;
        out.append(qsizetype(v.toInteger(-1)));
    }
    return out;
}

// Empty input, a syntax error, bytes after the object, or a top-level array all give nothing.
std::optional<QJsonObject> objectOf(QByteArrayView json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

// The compact form puts no newline in the result, so decodeChange turns a base payload down at its
// first check.
QByteArray encodeBase(const JournalBase &base)
{
    QJsonObject identity{{QStringLiteral("device"), base.identity.device},
                         {QStringLiteral("inode"), base.identity.inode},
                         {QStringLiteral("size"), base.identity.size},
                         {QStringLiteral("modifiedNs"), base.identity.modifiedNs}};
    QJsonObject meta{{QStringLiteral("record"), kBase},
                     {QStringLiteral("kind"), base.kind == BaseKind::cacheFile ? QStringLiteral("cacheFile")
                                                                              : QStringLiteral("preferences")},
                     {QStringLiteral("directory"), base.directory},
                     {QStringLiteral("identity"), identity}};
    return QJsonDocument(meta).toJson(QJsonDocument::Compact);
}

std::optional<JournalBase> decodeBase(QByteArrayView payload)
{
    // The whole payload must be one object, so a change record, with its second object after the
    // newline, already fails to parse here.
    const auto meta = objectOf(payload);
    if (!meta || meta->value(QStringLiteral("record")).toString() != kBase)
        return std::nullopt;
    // The names written by encodeBase are matched exactly; an unknown kind refuses the record
    // instead of falling back to the default of JournalBase.
    const QString kind = meta->value(QStringLiteral("kind")).toString();
    const QJsonObject identity = meta->value(QStringLiteral("identity")).toObject();
    JournalBase base;
    if (kind == QStringLiteral("cacheFile"))
        base.kind = BaseKind::cacheFile;
    else if (kind == QStringLiteral("preferences"))
        base.kind = BaseKind::preferences;
    else
        return std::nullopt;
    base.directory = meta->value(QStringLiteral("directory")).toString();
    // Read as integers, since a double can't hold every 64-bit value above 2^53. A missing number
    // reads as 0 and doesn't refuse the record.
    base.identity.device = identity.value(QStringLiteral("device")).toInteger();
    base.identity.inode = identity.value(QStringLiteral("inode")).toInteger();
    base.identity.size = identity.value(QStringLiteral("size")).toInteger();
    base.identity.modifiedNs = identity.value(QStringLiteral("modifiedNs")).toInteger();
    return base;
}

// Preferences and markers that are not set leave their keys out, which decodeChange reads back as
// not set. Every account in deltas needs as many entries in insertedJson as its insertedAt has, or
// decodeChange refuses the record.
QByteArray encodeChange(const std::optional<JournalPreferences> &preferences, const std::optional<QString> &markers,
                        const QMap<QString, MessageListDelta> &deltas,
                        const QMap<QString, QByteArrayList> &insertedJson, const QStringList &dropped)
{
    QJsonObject meta{{QStringLiteral("record"), kChange}};
    if (preferences) {
        QJsonObject prefs{{QStringLiteral("accounts"), QJsonArray::fromStringList(preferences->accounts)},
                          {QStringLiteral("accountSettings"), preferences->accountSettings},
                          {QStringLiteral("syncPeriod"), preferences->syncPeriod}};
        // Leaving the key out keeps "no active account" distinct from an active account whose name
        // is empty.
        if (preferences->activeAccount)
            prefs.insert(QStringLiteral("activeAccount"), *preferences->activeAccount);
        meta.insert(QStringLiteral("preferences"), prefs);
    }
    if (markers)
        meta.insert(QStringLiteral("markers"), *markers);
    QJsonObject lists;
    for (auto it = deltas.cbegin(); it != deltas.cend(); ++it) {
        lists.insert(it.key(), QJsonObject{{QStringLiteral("size"), qint64(it->newSize)},
                                           {QStringLiteral("removed"), indexArray(it->removed)},
                                           {QStringLiteral("at"), indexArray(it->insertedAt)}});
    }
    meta.insert(QStringLiteral("lists"), lists);
    meta.insert(QStringLiteral("dropped"), QJsonArray::fromStringList(dropped));

    // The meta line, then the messages that came as a message cache object.
    QByteArray out = QJsonDocument(meta).toJson(QJsonDocument::Compact);
    // The first newline in the record must be this one: compact JSON adds none and escapes those
    // inside strings, so the decoder can split here without parsing.
    out.append('\n');
    out.append('{');
    bool first = true;
    // Two messages for account a and one for b give {"a":[m1,m2],"b":[m3]}; no accounts give {}.
    for (auto it = insertedJson.cbegin(); it != insertedJson.cend(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        jsontext::appendString(out, it.key());
        out.append(":[");
        for (qsizetype i = 0; i < it->size(); ++i) {
            if (i > 0)
                out.append(',');
            // Copied in as is, without parsing, so each entry must already be one complete JSON
            // value.
            out.append(it->at(i));
        }
        out.append(']');
    }
    out.append('}');
    return out;
}

// Works through the meta line first, then the messages, and last compares the two, as the counts
// can only be checked once both are decoded.
std::optional<JournalChange> decodeChange(QByteArrayView payload)
{
    const qsizetype newline = payload.indexOf('\n');
    if (newline < 0)
        return std::nullopt;
    const auto meta = objectOf(payload.first(newline));
    if (!meta || meta->value(QStringLiteral("record")).toString() != kChange)
        return std::nullopt;

    JournalChange change;
    if (meta->contains(QStringLiteral("preferences"))) {
        const QJsonObject prefs = meta->value(QStringLiteral("preferences")).toObject();
        JournalPreferences p;
        for (const QJsonValue &v : prefs.value(QStringLiteral("accounts")).toArray())
            p.accounts.append(v.toString());
        if (prefs.value(QStringLiteral("activeAccount")).isString())
            p.activeAccount = prefs.value(QStringLiteral("activeAccount")).toString();
        p.accountSettings = prefs.value(QStringLiteral("accountSettings")).toString();
        p.syncPeriod = prefs.value(QStringLiteral("syncPeriod")).toString();
        change.preferences = std::move(p);
    }
    if (meta->value(QStringLiteral("markers")).isString())
        change.markers = meta->value(QStringLiteral("markers")).toString();
    for (const QJsonValue &v : meta->value(QStringLiteral("dropped")).toArray())
        change.dropped.append(v.toString());

    const QJsonObject lists = meta->value(QStringLiteral("lists")).toObject();
    for (auto it = lists.constBegin(); it != lists.constEnd(); ++it) {
        const QJsonObject list = it.value().toObject();
        MessageListDelta delta;
        // A missing or non-integer size becomes -1, which the check below refuses; 0 stays valid
        // for a list that is now empty.
        delta.newSize = qsizetype(list.value(QStringLiteral("size")).toInteger(-1));
        const auto removed = indicesOf(list.value(QStringLiteral("removed")));
        const auto at = indicesOf(list.value(QStringLiteral("at")));
        if (!removed || !at || delta.newSize < 0)
            return std::nullopt;
        delta.removed = *removed;
        delta.insertedAt = *at;
        change.deltas.insert(it.key(), std::move(delta));
    }

    bool wellFormed = false;
    // When the newline is the last byte, this slice is empty rather than out of range.
    change.inserted = decodeAccountMessageCacheUtf8(payload.sliced(newline + 1), &wellFormed);
    if (!wellFormed)
        return std::nullopt;
    // An account with no messages in the record counts as zero, which fits a delta that only
    // removes. With insertedAt [0, 4], exactly two messages must have been decoded, so that each
    // position has its message.
    for (auto it = change.deltas.cbegin(); it != change.deltas.cend(); ++it) {
        if (change.inserted.value(it.key()).size() != it->insertedAt.size())
            return std::nullopt;
    }
    return change;
}

} // namespace statejournal
