#pragma once

// A small JSON writer and pull reader over UTF-8 bytes. The stored message
// format needs keys in a fixed order (QJsonObject sorts them), and start-up
// decodes every stored message: reading straight into QStrings, without an
// intermediate document, halves the memory and time of that path.

#include "text/packed_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace jsontext {

// Appends `text` as a JSON string literal. Non-ASCII characters are written
// as UTF-8; control characters and unpaired surrogates as \u escapes.
void appendString(QByteArray &out, QStringView text);
// The same for text given as Latin-1 octets (one character each): what
// appendString writes for QString::fromLatin1(latin1).
void appendLatin1String(QByteArray &out, QByteArrayView latin1);
// Whether `literal`, a string literal (quotes included) that reads as
// Latin-1 text, is exactly what appendLatin1String writes for that text:
// then it can be copied instead of decoded and written again.
bool isCanonicalLatin1Literal(QByteArrayView literal);
void appendStringList(QByteArray &out, const QStringList &list);
// Appends valid UTF-8 text as a JSON string literal without a detour through
// QString (for long texts that are kept as UTF-8).
void appendUtf8String(QByteArray &out, QByteArrayView utf8);
// The same without the quotes: the escaped content only (pieces of a long
// literal can be escaped one at a time).
void appendUtf8StringContent(QByteArray &out, QByteArrayView utf8);

// The JSON value kinds the reader tells apart.
enum class Kind { object, array, string, number, boolean, null, invalid };

// Reads one JSON document token by token. Every method answers false (or
// nothing) on malformed input, after which the reader stays failed. Strings
// that are read are checked as UTF-8 (invalid text fails the reader); values
// that are only skipped are not, and bytes outside strings must be ASCII.
class Reader {
public:
    explicit Reader(QByteArrayView utf8) : p_(utf8.data()), end_(utf8.data() + utf8.size()) {}

    bool failed() const { return failed_; }
    Kind peek();

    bool beginObject();
    // The next key of the current object, or nothing at its end ('}' consumed)
    // or on error (then failed()).
    std::optional<QString> nextKey();
    bool beginArray();
    // True when another element follows; false at the array's end (']'
    // consumed) or on error.
    bool nextElement();

    std::optional<QString> readString();
    // The same string, held as Latin-1 octets when every character fits
    // (decoded straight into them) and as UTF-16 otherwise.
    std::optional<PackedText> readPackedString();
    // The string's content as UTF-8, escapes resolved.
    std::optional<QByteArray> readUtf8String();
    // An integer without fraction or exponent, within qint64.
    std::optional<qint64> readInteger();
    std::optional<bool> readBool();
    bool readNull();
    bool skipValue();
    // True when only whitespace is left.
    bool atEnd();

    // Position of the reader in the input, for slicing out raw values.
    const char *position() const { return p_; }
    // Goes on at `position`, just past a value at position() that the
    // caller has scanned by other means (see scanLiteralPiece).
    void continueAfterValueAt(const char *position) { p_ = position; }

    // For text that arrives a window at a time: where the reader stood, to
    // go on from there over another window.
    struct Checkpoint {
        const char *position = nullptr;
        QByteArray firstFlags;
    };
    Checkpoint checkpoint() const { return {p_, firstFlags_}; }
    // Goes on from `at` over `input`, which begins with the bytes that stood
    // at at.position (moved, and possibly followed by more of the text). A
    // failure since the checkpoint is forgotten.
    void resumeOn(QByteArrayView input, const Checkpoint &at)
    {
        p_ = input.data();
        end_ = input.data() + input.size();
        firstFlags_ = at.firstFlags;
        failed_ = false;
    }
    // Whether the reader has reached the end of its input (or window).
    bool atInputEnd() const { return p_ >= end_; }

private:
    bool fail() { failed_ = true; return false; }
    void skipSpace();
    bool consume(char c);
    bool skipString();
    bool skipNumber(bool *integral);

    // Deeper nesting is refused rather than recursed into.
    static constexpr qsizetype maxDepth = 256;

    const char *p_;
    const char *end_;
    bool failed_ = false;
    // Per open container: whether its first member was read already.
    QByteArray firstFlags_;
};

// A string literal too long to scan in one piece (hundreds of megabytes in a
// file that is read piece by piece): scans one piece of its content, from
// just after the opening quote or from where the last piece said to go on.
struct LiteralPieceScan {
    enum class Outcome { closed, malformed, goesOn } outcome = Outcome::malformed;
    // closed: the closing quote's offset in the piece; goesOn: where the next
    // piece must start (an escape cut at the piece's end is scanned again).
    qsizetype offset = 0;
};
// `lastPiece`: the input ends with this piece.
LiteralPieceScan scanLiteralPiece(QByteArrayView piece, bool lastPiece);

} // namespace jsontext
