#include "text/packed_text.h"

#include "text/octet_text.h"

#include <QLatin1StringView>

PackedText::PackedText(const QString &text)
{
    if (OctetText::hasCharAbove255(text)) {
        packed_ = false;
        wide_ = text;
    } else {
        latin1_ = text.toLatin1();
    }
}

QString PackedText::toString() const
{
    return packed_ ? QString::fromLatin1(latin1_) : wide_;
}

bool PackedText::equals(QStringView text) const
{
    return packed_ ? QLatin1StringView(latin1_) == text : QStringView(wide_) == text;
}
