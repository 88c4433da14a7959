/*
 * Holds text as packed octets, as UTF-16, or deferred behind a reader. The constructor picks
 * between the first two by content, while deferred() sets only the shared Deferred, whose
 * once-flag and kept octets serve all copies. latin1() fills that store; readOctets() and
 * toString() bypass it and read again.
 */
#include "text/packed_text.h"

#include "text/octet_text.h"

#include <QLatin1StringView>

#include <mutex>

// Shared by the copies of a deferred text: the octets, once latin1() read them.
struct PackedText::Deferred {
    explicit Deferred(std::shared_ptr<const DeferredOctets> from) : octets(std::move(from)) {}
    std::shared_ptr<const DeferredOctets> octets;
    mutable std::once_flag readOnce;
    mutable QByteArray kept;
};

PackedText PackedText::deferred(std::shared_ptr<const DeferredOctets> octets)
{
    PackedText text;
    if (octets && octets->size() > 0)
        text.deferred_ = std::make_shared<const Deferred>(std::move(octets));
    return text;
}

qsizetype PackedText::deferredSize() const
{
    return deferred_->octets->size();
}

QByteArrayView PackedText::latin1() const
{
    if (!deferred_)
        return latin1_;
    const Deferred &d = *deferred_;
    // Copies calling at the same time share one read, the others waiting for it. A failed read is
    // kept as empty octets and not tried again.
    std::call_once(d.readOnce, [&d] { d.kept = d.octets->read().value_or(QByteArray()); });
    return d.kept;
}

std::shared_ptr<const DeferredOctets> PackedText::deferredOctets() const
{
    return deferred_ ? deferred_->octets : nullptr;
}

std::optional<QByteArray> PackedText::readOctets() const
{
    if (!deferred_)
        return isPacked() ? std::optional<QByteArray>(latin1_) : std::nullopt;
    return deferred_->octets->read();
}

PackedText::PackedText(const QString &text)
{
    QByteArray latin1(text.size(), Qt::Uninitialized);
    // One wide unit is enough to lift the ORed result above 0xFF: 0x61 | 0x20AC gives 0x20ED, so
    // that text stays UTF-16.
    if (OctetText::packOctets(text, latin1.data()) <= 0xFF)
        latin1_ = std::move(latin1);
    else
        wide_ = text;
}

QString PackedText::toString() const
{
    if (deferred_)
        return QString::fromLatin1(readOctets().value_or(QByteArray()));
    return isPacked() ? QString::fromLatin1(latin1_) : wide_;
}

bool PackedText::equals(QStringView text) const
{
    if (deferred_)
        return QLatin1StringView(latin1()) == text;
    return isPacked() ? QLatin1StringView(latin1_) == text : QStringView(wide_) == text;
}
