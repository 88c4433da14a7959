#pragma once

// Long string preferences (the stored message lists, hundreds of megabytes)
// without a decoded copy in memory:
//
// - PreferenceFileText is a value left where it stands in the preferences
//   file as read. It keeps its own handle on that file, so the value stays
//   readable after the file is replaced by a save, and a save copies its
//   bytes across without decoding them.
// - PreferenceTextPieces is a value set as UTF-8 pieces (shared with the
//   caller's buffers, or left in a file this process wrote) that are escaped
//   only while the file is written.
//
// Both are held in QSettings as QVariants; read them with preferenceUtf8.

#include "storage/written_file.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QIODevice>
#include <QList>
#include <QMetaType>

#include <functional>
#include <memory>
#include <optional>

class OpenFileHandle;

struct PreferenceFileText {
    std::shared_ptr<const OpenFileHandle> file;
    qint64 offset = 0;  // of the JSON string literal, quotes included
    qint64 length = 0;

    // The value as UTF-8 text; nothing when the bytes can no longer be read
    // or are not a valid string literal.
    std::optional<QByteArray> readUtf8() const;
    // Appends the string literal, as stored, to `out`; false on a read error.
    bool copyLiteralTo(QIODevice &out) const;
};

// A piece of long text: bytes in memory, or a span of a file written
// earlier, with the means to make those bytes again should the span no longer
// hold them.
struct TextPiece {
    QByteArray bytes;  // when span is null
    WrittenSpan span;
    std::function<QByteArray()> rebuild;  // with span: its bytes, made afresh

    TextPiece() = default;
    TextPiece(QByteArray b) : bytes(std::move(b)) {}
    TextPiece(WrittenSpan s, std::function<QByteArray()> r) : span(std::move(s)), rebuild(std::move(r)) {}

    qint64 size() const { return span.isNull() ? bytes.size() : span.length; }
    // The bytes: read from the span when they are still the ones written
    // there (into `scratch`, which the answer may share), else rebuilt.
    QByteArray utf8(QByteArray &scratch) const;
};

struct PreferenceTextPieces {
    QList<TextPiece> pieces;  // valid UTF-8, concatenated in order

    QByteArray joined() const;
    // Appends the JSON string literal of the joined pieces to `out`.
    bool writeLiteralTo(QIODevice &out) const;
};

Q_DECLARE_METATYPE(PreferenceFileText)
Q_DECLARE_METATYPE(PreferenceTextPieces)

// A file descriptor of its own (closed with the last reference).
class OpenFileHandle {
public:
    explicit OpenFileHandle(int fd) : fd_(fd) {}
    ~OpenFileHandle();
    OpenFileHandle(const OpenFileHandle &) = delete;
    OpenFileHandle &operator=(const OpenFileHandle &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};
