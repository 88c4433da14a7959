#pragma once

// Helpers for MIME tests: raw messages are octet text (one char per octet).

#include <QByteArray>
#include <QString>

#include <ostream>

inline QString octets(const char *bytes)
{
    return QString::fromLatin1(bytes);
}

inline QString octets(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

// Octet text of the UTF-8 encoding of a text (what a raw 8-bit header holds).
inline QString utf8Octets(const QString &text)
{
    return QString::fromLatin1(text.toUtf8());
}

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toUtf8().toStdString() << '"';
}
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << "bytes(" << bytes.toHex(' ').toStdString() << ')';
}
QT_END_NAMESPACE
