/*
 * Lets GoogleTest show Qt strings as quoted text and lists in braces, so an empty string is
 * visible as "" and a list of a and b reads {"a", "b"}; list items and PackedText go through the
 * QString form.
 */
#pragma once

// Readable GoogleTest failure messages for Qt string types.

#include "text/packed_text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *out << (i ? ", " : "");
        PrintTo(list[i], out);
    }
    *out << '}';
}

inline void PrintTo(const PackedText &text, std::ostream *out)
{
    PrintTo(text.toString(), out);
}
