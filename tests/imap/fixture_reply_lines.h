#pragma once

// Saved replies from the fixtures folder, cut into lines as the session cuts them.

#include "imap/reply_lines.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

inline QStringList fixtureReplyLines(const QString &name)
{
    QFile file(QStringLiteral(IMAP_PARSE_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return imapReplyLinesFromBytes(file.readAll());
}
