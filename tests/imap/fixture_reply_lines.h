#pragma once

// Saved replies from the fixtures folder, cut into lines (literals marked) as the session cuts them.

#include "imap/reply_lines.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

inline ImapReply fixtureReplyLines(const QString &name)
{
    QFile file(QStringLiteral(IMAP_PARSE_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return imapReplyFromBytes(file.readAll());
}
