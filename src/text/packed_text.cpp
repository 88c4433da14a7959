#include "text/packed_text.h"

#include "text/octet_text.h"

#include <QLatin1StringView>

PackedText::PackedText(const QString &text)
{
    QByteArray latin1(text.size(), Qt::Uninitialized);
    if (OctetText::packOctets(text, latin1.data()) <= 0xFF)
        latin1_ = std::move(latin1);
    else
        wide_ = text;
}

QString PackedText::toString() const
{
    return isPacked() ? QString::fromLatin1(latin1_) : wide_;
}

bool PackedText::equals(QStringView text) const
{
    return isPacked() ? QLatin1StringView(latin1_) == text : QStringView(wide_) == text;
}
