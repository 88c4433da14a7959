#pragma once

// Text kept in one byte per character when every character fits in Latin-1,
// as a message source's octet text always does, and as UTF-16 otherwise. The
// raw sources are most of a large cache's memory: packed, they take half of
// it. Code that reads the text as QString gets a widened copy (toString, or
// the implicit conversion), so keep that out of loops over many messages.
//
// The form follows from the content alone (a text that can be packed always
// is, so a wide text is never empty), and two texts are equal exactly when
// their forms and characters are.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

class PackedText {
public:
    PackedText() = default;
    PackedText(const QString &text);  // NOLINT(google-explicit-constructor): a QString is a PackedText
    // Octets standing for the Latin-1 characters of the same values.
    static PackedText fromLatin1(QByteArray latin1)
    {
        PackedText text;
        text.latin1_ = std::move(latin1);
        return text;
    }

    QString toString() const;
    operator QString() const { return toString(); }  // NOLINT(google-explicit-constructor)

    qsizetype size() const { return isPacked() ? latin1_.size() : wide_.size(); }
    bool isEmpty() const { return size() == 0; }

    bool isPacked() const { return wide_.isEmpty(); }
    // The characters as Latin-1 octets; only when packed.
    QByteArrayView latin1() const { return latin1_; }
    // The characters as UTF-16; only when not packed.
    QStringView utf16() const { return wide_; }

    // Where the characters lie: texts that share their data (copies of one
    // another) answer the same.
    const void *identity() const
    {
        return isPacked() ? static_cast<const void *>(latin1_.constData()) : static_cast<const void *>(wide_.constData());
    }

    friend bool operator==(const PackedText &a, const PackedText &b)
    {
        // (One of the two is always empty.)
        return a.latin1_ == b.latin1_ && a.wide_ == b.wide_;
    }
    friend bool operator!=(const PackedText &a, const PackedText &b) { return !(a == b); }
    friend bool operator==(const PackedText &a, const QString &b) { return a.equals(b); }
    friend bool operator==(const QString &a, const PackedText &b) { return b.equals(a); }
    friend bool operator!=(const PackedText &a, const QString &b) { return !a.equals(b); }
    friend bool operator!=(const QString &a, const PackedText &b) { return !b.equals(a); }

private:
    bool equals(QStringView text) const;

    QByteArray latin1_;
    QString wide_;  // only when some character does not fit in Latin-1
};
