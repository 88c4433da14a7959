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
//
// A packed text can also be left where it is kept on disk (deferred): it is
// read back when asked for. Such a text answers isDeferred(); its octets come
// from readOctets() (read each time, nothing kept) or from latin1(), which
// reads them once and keeps them for as long as the text lives, so code over
// many messages asks readOctets() or leaves deferred texts alone.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

// Octets kept outside the process's memory, read back on demand.
class DeferredOctets {
public:
    virtual ~DeferredOctets() = default;
    virtual qsizetype size() const = 0;
    // The octets as they were when deferred; nothing when they can no
    // longer be read so.
    virtual std::optional<QByteArray> read() const = 0;
};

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

    // Octets of the Latin-1 characters, read back on demand. An empty
    // `octets` gives an empty text, never a deferred one.
    static PackedText deferred(std::shared_ptr<const DeferredOctets> octets);

    // A deferred text that cannot be read back any more reads as empty.
    QString toString() const;
    operator QString() const { return toString(); }  // NOLINT(google-explicit-constructor)

    qsizetype size() const { return deferred_ ? deferredSize() : isPacked() ? latin1_.size() : wide_.size(); }
    bool isEmpty() const { return size() == 0; }

    bool isPacked() const { return wide_.isEmpty(); }
    bool isDeferred() const { return bool(deferred_); }
    // The characters as Latin-1 octets; only when packed. A deferred text is
    // read here once and then kept.
    QByteArrayView latin1() const;
    // The characters as UTF-16; only when not packed.
    QStringView utf16() const { return wide_; }
    // The octets of a packed text; for a deferred one read afresh (and not
    // kept), nothing when they cannot be read back.
    std::optional<QByteArray> readOctets() const;
    // Where a deferred text's octets are kept; null for other texts.
    std::shared_ptr<const DeferredOctets> deferredOctets() const;

    // Where the characters lie: texts that share their data (copies of one
    // another) answer the same.
    const void *identity() const
    {
        if (deferred_)
            return deferred_.get();
        return isPacked() ? static_cast<const void *>(latin1_.constData()) : static_cast<const void *>(wide_.constData());
    }

    friend bool operator==(const PackedText &a, const PackedText &b)
    {
        if (a.deferred_ || b.deferred_)
            return a.deferred_ == b.deferred_ || (a.size() == b.size() && a.latin1() == b.latin1());
        // (One of the two is always empty.)
        return a.latin1_ == b.latin1_ && a.wide_ == b.wide_;
    }
    friend bool operator!=(const PackedText &a, const PackedText &b) { return !(a == b); }
    friend bool operator==(const PackedText &a, const QString &b) { return a.equals(b); }
    friend bool operator==(const QString &a, const PackedText &b) { return b.equals(a); }
    friend bool operator!=(const PackedText &a, const QString &b) { return !a.equals(b); }
    friend bool operator!=(const QString &a, const PackedText &b) { return !b.equals(a); }

private:
    struct Deferred;
    bool equals(QStringView text) const;
    qsizetype deferredSize() const;

    QByteArray latin1_;
    QString wide_;  // only when some character does not fit in Latin-1
    std::shared_ptr<const Deferred> deferred_;  // only when deferred (then the two above are empty)
};
