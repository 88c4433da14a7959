/*
 * Stores QSettings as a JSON object: one callback parses the file into QSettings' key map, the
 * other prints the map back. Strings over a size limit stay UTF-8 byte arrays in memory, a
 * convention that readValue, appendValue and preferenceString must share. openPreferences prepares
 * the file before QSettings reads it and sets an unreadable one aside.
 */
#include "records/preferences.h"

#include "records/json_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStandardPaths>

#include <limits>

namespace {

// Long strings (the stored message lists) stay UTF-8 in memory: half the
// size of a QString, and written back without conversion.
constexpr qsizetype longStringThreshold = 64 * 1024;

// Expects `ok` to be true on entry, since the string and number cases only ever clear it. An
// invalid QVariant with `ok` still true means a JSON null, not a failure.
QVariant readValue(jsontext::Reader &reader, bool &ok)
{
    switch (reader.peek()) {
    case jsontext::Kind::string: {
        auto utf8 = reader.readUtf8String();
        if (!utf8) {
            ok = false;
            return {};
        }
        // The limit counts UTF-8 bytes, not characters: 65536 bytes still become a QString, 65537
        // stay a QByteArray.
        if (utf8->size() > longStringThreshold)
            return *utf8;
        return QString::fromUtf8(*utf8);
    }
    case jsontext::Kind::number: {
        if (auto integer = reader.readInteger()) {
            // Whole numbers that fit come back as plain int and larger ones keep the reader's
            // type: 2147483647 is an int, 2147483648 is not.
            if (*integer >= std::numeric_limits<int>::min() && *integer <= std::numeric_limits<int>::max())
                return int(*integer);
            return *integer;
        }
        ok = false;  // the preferences hold whole numbers only
        return {};
    }
    case jsontext::Kind::boolean: {
        auto value = reader.readBool();
        ok = value.has_value();
        return value.value_or(false);
    }
    case jsontext::Kind::null:
        ok = reader.readNull();
        return {};
    case jsontext::Kind::array: {
        QStringList list;
        if (!reader.beginArray()) {
            ok = false;
            return {};
        }
        while (reader.nextElement()) {
            // Lists hold strings only; one element of another kind makes the whole file count as
            // unreadable.
            if (reader.peek() != jsontext::Kind::string) {
                ok = false;
                return {};
            }
            auto item = reader.readString();
            if (!item) {
                ok = false;
                return {};
            }
            list.append(*item);
        }
        // The loop also stops when the reader meets an error, so a finished list has to be told
        // from a broken one here.
        ok = !reader.failed();
        return list;
    }
    default:
        ok = false;
        return {};
    }
}

// Returning false makes QSettings report FormatError, which openPreferences relies on to set the
// file aside. Entries inserted before the error do not turn it into a success.
bool readJsonSettings(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;  // a new, empty file
    if (!QByteArrayView(bytes).isValidUtf8())
        return false;
    jsontext::Reader reader(bytes);
    if (!reader.beginObject())
        return false;
    while (auto key = reader.nextKey()) {
        bool ok = true;
        QVariant value = readValue(reader, ok);
        if (!ok)
            return false;
        // A null value leaves its key out of the map, so it reads as absent. If a key occurs
        // twice, the later non-null value replaces the earlier one.
        if (value.isValid())
            map.insert(*key, std::move(value));
    }
    // Anything but white space after the closing brace is refused too, not silently dropped at the
    // next write.
    return !reader.failed() && reader.atEnd();
}

void appendValue(QByteArray &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        // Held as UTF-8 text (see readValue).
        const QByteArray utf8 = value.toByteArray();
        // Valid bytes are written without a detour through QString. Otherwise fromUtf8 puts
        // replacement characters for the bad sequences, because readJsonSettings rejects a file
        // that is not valid UTF-8.
        if (QByteArrayView(utf8).isValidUtf8())
            jsontext::appendUtf8String(out, utf8);
        else
            jsontext::appendString(out, QString::fromUtf8(utf8));
        return;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out.append(QByteArray::number(value.toLongLong()));
        return;
    case QMetaType::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out.append(QByteArray::number(value.toDouble(), 'g', 17));
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        jsontext::appendStringList(out, value.toStringList());
        return;
    default:
        jsontext::appendString(out, value.toString());
        return;
    }
}

bool writeJsonSettings(QIODevice &device, const QSettings::SettingsMap &map)
{
    QByteArray out("{");
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.append(first ? "\n  " : ",\n  ");
        first = false;
        jsontext::appendString(out, it.key());
        out.append(": ");
        appendValue(out, it.value());
    }
    // An empty map gives "{}" on one line; otherwise the brace goes on its own line after the last
    // entry.
    out.append(first ? "}\n" : "\n}\n");
    return device.write(out) == out.size();
}

} // namespace

QSettings::Format jsonSettingsFormat()
{
    // Static, so the format is registered once: each registerFormat call takes one of the few
    // custom slots Qt has.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJsonSettings, writeJsonSettings, Qt::CaseSensitive);
    return format;
}

QString defaultPreferencesPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/tavrimail/preferences.json");
}

std::unique_ptr<QSettings> openPreferences(const QString &path)
{
    // The preferences hold mail (the active account's list): private to the
    // user from the start. QSettings keeps the permissions of an existing file.
    const QFileInfo info(path);
    if (!info.exists()) {
        QDir().mkpath(info.absolutePath());
        QFile file(path);
        // NewOnly fails if the file has appeared since the exists() check, so its content is not
        // truncated and its permissions stay as they are.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    auto settings = std::make_unique<QSettings>(path, jsonSettingsFormat());
    if (settings->status() == QSettings::FormatError) {
        // Keep an unreadable file aside rather than writing over it.
        settings.reset();
        // QFile::rename does not overwrite, so the millisecond stamp gives each kept file its own
        // name. With the path free again, the new QSettings starts empty.
        const QString kept = path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        QFile::rename(path, kept);
        settings = std::make_unique<QSettings>(path, jsonSettingsFormat());
    }
    return settings;
}

std::optional<QString> preferenceString(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    // The same key may hold a QString after being set and a QByteArray after a reload, if it is
    // long. A key holding an empty string still gives a value, not nothing.
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}
