#pragma once

// The two cache texts a killed writer alternates between: message caches
// of some megabytes, so that a save spans many system calls, differing by
// one message, so that "the old" and "the new" text can be told apart and a
// lost message would show.

#include "records/mail_records.h"
#include "storage/saved_state_codec.h"

#include <QByteArray>
#include <QString>

inline MailMessage killTestMessage(qint64 uid)
{
    MailMessage m;
    m.folder = QStringLiteral("Entrada");
    m.mailbox = QStringLiteral("INBOX");
    m.uid = uid;
    m.sender = QStringLiteral("Joana Araújo");
    m.senderEmail = QStringLiteral("joana@exemplo.com.br");
    m.subject = QStringLiteral("Relatório nº %1").arg(uid);
    m.body = QStringLiteral("Olá, segue o relatório %1 — “versão final”.").arg(uid);
    m.preview = mailPreviewText(m.body);
    m.rawBody = QStringLiteral("Subject: Relatorio %1\nContent-Type: text/plain; charset=utf-8\n\n").arg(uid)
                + QString(1500, QLatin1Char('x'));
    m.time = QStringLiteral("10:00");
    m.receivedAt = QStringLiteral("2026-03-29T10:00:00.000Z");
    m.unread = uid % 2 == 0;
    return m;
}

// The cache of one account holding messages 1..count.
inline QByteArray killTestCacheText(int count)
{
    QList<MailMessage> messages;
    for (int uid = count; uid >= 1; --uid)
        messages.append(killTestMessage(uid));
    return encodeAccountMessageCache({{QStringLiteral("joana@exemplo.com.br"), messages}});
}

inline constexpr int killTestOldCount = 2500;
inline constexpr int killTestNewCount = killTestOldCount + 1;
