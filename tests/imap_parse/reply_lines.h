#pragma once

// Reply lines as the IMAP session hands them over: octets as Latin-1, lines
// cut at LF, CR LF or a lone CR, terminators removed.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

inline QStringList replyLines(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        lines.append(QString::fromLatin1(bytes.sliced(start, i - start)));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.append(QString::fromLatin1(bytes.sliced(start)));
    return lines;
}

inline QStringList fixtureReplyLines(const QString &name)
{
    QFile file(QStringLiteral(IMAP_PARSE_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return replyLines(file.readAll());
}
