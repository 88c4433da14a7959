#include "storage/preferences.h"

#include "text/json_text.h"
#include "storage/preference_long_text.h"
#include "storage/written_file.h"
#include "text/utf8_check.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStandardPaths>

#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

// String values longer than this stay in the file (PreferenceFileText)
// instead of being decoded when the preferences are opened.
constexpr qsizetype longLiteralThreshold = 64 * 1024;
// Written to the device whenever this much is buffered.
constexpr qsizetype writeBufferSize = 1024 * 1024;

const int fileTextType = qMetaTypeId<PreferenceFileText>();
const int textPiecesType = qMetaTypeId<PreferenceTextPieces>();

// The bytes of the file being read: mapped when it is a real file (nothing is
// copied, and the pages go when the mapping does), else read into memory.
class FileBytes {
public:
    explicit FileBytes(QIODevice &device)
    {
        auto *file = qobject_cast<QFile *>(&device);
        const int fd = file ? file->handle() : -1;
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (own >= 0) {
                handle_ = std::make_shared<OpenFileHandle>(own);
                size_ = info.st_size;
                if (size_ == 0)
                    return;
                // Only the short values are read through the mapping; long
                // literals are scanned by reads (see mappedLiteralLength).
                void *mapped = ::mmap(nullptr, size_t(size_), PROT_READ, MAP_PRIVATE, own, 0);
                if (mapped != MAP_FAILED) {
                    mapped_ = static_cast<const char *>(mapped);
                    return;
                }
                handle_.reset();
            }
        }
        copy_ = device.readAll();
        size_ = copy_.size();
    }
    ~FileBytes()
    {
        if (mapped_)
            ::munmap(const_cast<char *>(mapped_), size_t(size_));
    }
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    QByteArrayView view() const { return mapped_ ? QByteArrayView(mapped_, size_) : QByteArrayView(copy_); }

    // The length, quotes included, of the string literal at `start`, or
    // nothing when it is malformed (or its bytes cannot be read). A literal
    // that runs past its first pages is scanned from the file, a piece at a
    // time, instead of through the mapping: on virtual machines that fill
    // their page tables lazily, the first touch of each mapped page costs
    // more than reading it, and the message list is hundreds of megabytes.
    std::optional<qint64> mappedLiteralLength(const char *start) const
    {
        constexpr qint64 throughMapping = 64 * 1024;
        constexpr qint64 piece = 1024 * 1024;
        using Outcome = jsontext::LiteralPieceScan::Outcome;
        const qint64 literalAt = start - mapped_;
        qint64 at = literalAt + 1;  // the content, after the opening quote
        qint64 step = std::min(throughMapping, size_ - at);
        jsontext::LiteralPieceScan scan =
            jsontext::scanLiteralPiece(QByteArrayView(mapped_ + at, step), at + step == size_);
        QByteArray buffer;
        while (scan.outcome == Outcome::goesOn) {
            at += scan.offset;
            step = std::min(piece, size_ - at);
            buffer.resize(step);
            if (!readFullyAt(handle_->fd(), at, buffer.data(), step))
                return std::nullopt;
            scan = jsontext::scanLiteralPiece(buffer, at + step == size_);
        }
        if (scan.outcome != Outcome::closed)
            return std::nullopt;
        return at + scan.offset + 1 - literalAt;
    }
    bool isMapped() const { return mapped_ != nullptr; }
    // The file itself, when values may be left in it.
    const std::shared_ptr<const OpenFileHandle> &handle() const { return handle_; }

private:
    std::shared_ptr<const OpenFileHandle> handle_;
    const char *mapped_ = nullptr;
    qint64 size_ = 0;
    QByteArray copy_;
};

QVariant readValue(jsontext::Reader &reader, const FileBytes &bytes, bool &ok)
{
    switch (reader.peek()) {
    case jsontext::Kind::string: {
        const char *start = reader.position();
        if (bytes.isMapped()) {
            const std::optional<qint64> literal = bytes.mappedLiteralLength(start);
            if (!literal) {
                ok = false;
                return {};
            }
            reader.continueAfterValueAt(start + *literal);
        } else if (!reader.skipValue()) {
            ok = false;
            return {};
        }
        const qsizetype length = reader.position() - start;
        if (length > longLiteralThreshold && bytes.handle())
            return QVariant::fromValue(PreferenceFileText{bytes.handle(), start - bytes.view().data(), length});
        jsontext::Reader literal(QByteArrayView(start, length));
        auto text = literal.readString();
        if (!text) {
            ok = false;
            return {};
        }
        return *text;
    }
    case jsontext::Kind::number: {
        if (auto integer = reader.readInteger()) {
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
        ok = !reader.failed();
        return list;
    }
    default:
        ok = false;
        return {};
    }
}

bool readJsonSettings(QIODevice &device, QSettings::SettingsMap &map)
{
    const FileBytes bytes(device);
    const QByteArrayView text = bytes.view();
    if (text.trimmed().isEmpty())
        return true;  // a new, empty file
    // The reader checks the UTF-8 of what it decodes; long values left in
    // the file are checked when they are read.
    jsontext::Reader reader(text);
    if (!reader.beginObject())
        return false;
    while (auto key = reader.nextKey()) {
        bool ok = true;
        QVariant value = readValue(reader, bytes, ok);
        if (!ok)
            return false;
        if (value.isValid())
            map.insert(*key, std::move(value));
    }
    return !reader.failed() && reader.atEnd();
}

// Writes the JSON file in pieces, so that long values are never assembled
// into one buffer.
class JsonFileWriter {
public:
    explicit JsonFileWriter(QIODevice &device) : device_(device) {}

    QByteArray &buffer() { return buffer_; }
    bool flushIfFull() { return buffer_.size() < writeBufferSize || flush(); }
    bool flush()
    {
        const bool ok = device_.write(buffer_) == buffer_.size();
        buffer_.clear();
        return ok;
    }
    QIODevice &device() { return device_; }

private:
    QIODevice &device_;
    QByteArray buffer_;
};

bool appendValue(JsonFileWriter &writer, const QVariant &value)
{
    QByteArray &out = writer.buffer();
    const int type = value.typeId();
    if (type == fileTextType)
        return writer.flush() && value.value<PreferenceFileText>().copyLiteralTo(writer.device());
    if (type == textPiecesType)
        return writer.flush() && value.value<PreferenceTextPieces>().writeLiteralTo(writer.device());
    switch (type) {
    case QMetaType::QByteArray: {
        // Held as UTF-8 text.
        const QByteArray utf8 = value.toByteArray();
        if (isValidUtf8Text(utf8))
            jsontext::appendUtf8String(out, utf8);
        else
            jsontext::appendString(out, QString::fromUtf8(utf8));
        break;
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
        break;
    case QMetaType::Bool:
        out.append(value.toBool() ? "true" : "false");
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        out.append(QByteArray::number(value.toDouble(), 'g', 17));
        break;
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        jsontext::appendStringList(out, value.toStringList());
        break;
    default:
        jsontext::appendString(out, value.toString());
        break;
    }
    return writer.flushIfFull();
}

bool writeJsonSettings(QIODevice &device, const QSettings::SettingsMap &map)
{
    JsonFileWriter writer(device);
    QByteArray &out = writer.buffer();
    out.append('{');
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.append(first ? "\n  " : ",\n  ");
        first = false;
        jsontext::appendString(out, it.key());
        out.append(": ");
        if (!appendValue(writer, it.value()))
            return false;
    }
    out.append(first ? "}\n" : "\n}\n");
    return writer.flush();
}

} // namespace

QSettings::Format jsonSettingsFormat()
{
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
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    auto settings = std::make_unique<QSettings>(path, jsonSettingsFormat());
    if (settings->status() == QSettings::FormatError) {
        // Keep an unreadable file aside rather than writing over it.
        settings.reset();
        const QString kept = path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        QFile::rename(path, kept);
        settings = std::make_unique<QSettings>(path, jsonSettingsFormat());
    }
    return settings;
}

std::optional<QByteArray> preferenceUtf8(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    const int type = value.typeId();
    if (type == fileTextType)
        return value.value<PreferenceFileText>().readUtf8();
    if (type == textPiecesType)
        return value.value<PreferenceTextPieces>().joined();
    if (type == QMetaType::QByteArray)
        return value.toByteArray();
    return value.toString().toUtf8();
}

std::optional<QString> preferenceString(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    const int type = value.typeId();
    if (type == fileTextType || type == textPiecesType || type == QMetaType::QByteArray) {
        const auto utf8 = preferenceUtf8(settings, key);
        if (!utf8)
            return std::nullopt;
        return QString::fromUtf8(*utf8);
    }
    return value.toString();
}

void setLongTextPieces(QSettings &settings, const QString &key, QList<TextPiece> pieces)
{
    settings.setValue(key, QVariant::fromValue(PreferenceTextPieces{std::move(pieces)}));
}

void setLongPreference(QSettings &settings, const QString &key, QByteArrayList utf8Pieces)
{
    QList<TextPiece> pieces;
    pieces.reserve(utf8Pieces.size());
    for (QByteArray &piece : utf8Pieces)
        pieces.append(TextPiece(std::move(piece)));
    setLongTextPieces(settings, key, std::move(pieces));
}
