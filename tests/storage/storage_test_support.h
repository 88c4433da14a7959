/*
 * Gives the storage tests a fixed message to save, a way to compare it after reading, and a scoped
 * recorder for log lines. A test typically varies the sample by uid, sends it through the storage
 * code and passes both ends to the comparison. The recorder keeps its lines in process-wide state,
 * so its instances share one list.
 */
#pragma once

// Helpers shared by the storage tests: sample messages, field-by-field
// comparison and capture of the diagnostic output.

#include "records/mail_records.h"
#include "support/qt_gtest_printers.h"

#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

// The accents, quotes and backslash in the texts make the JSON writer escape and encode something
// in every round trip.
inline MailMessage sampleMessage(qint64 uid, const QString &folder = QStringLiteral("Entrada"))
{
    MailMessage m;
    m.folder = folder;
    m.mailbox = QStringLiteral("INBOX");
    m.uid = uid;
    m.sender = QStringLiteral("João Araújo");
    m.senderEmail = QStringLiteral("joao@example.com");
    m.subject = QStringLiteral("Relatório nº %1 — “aspas” \\ barra").arg(uid);
    m.preview = QStringLiteral("Olá, segue o relatório %1.").arg(uid);
    m.body = QStringLiteral("Olá, segue o relatório %1. Abraços.").arg(uid);
    m.rawBody = QStringLiteral("From: =?UTF-8?Q?Jo=C3=A3o?= <joao@example.com>\n"
                               "Subject: Relatorio %1\n"
                               "Date: Tue, 02 Jan 2024 10:00:00 +0000\n"
                               "Content-Type: text/plain; charset=utf-8\n"
                               "\n"
                               "Ol\xc3\xa1, segue o relat\xc3\xb3rio %1.\n\tAbra\xc3\xa7os.")
                    .arg(uid);
    m.attachmentNames = {};
    m.time = QStringLiteral("10:00");
    m.receivedAt = QStringLiteral("2024-01-02T10:00:00.000Z");
    // Odd positive uids are unread: 3 gives true, 2 gives false, so a list of consecutive uids
    // covers both states.
    m.unread = uid % 2 == 1;
    return m;
}

// Leaves out htmlBody, which isn't stored. EXPECT rather than ASSERT lets one run report every
// differing field.
inline void expectSameStoredFields(const MailMessage &a, const MailMessage &b)
{
    EXPECT_EQ(a.folder, b.folder);
    EXPECT_EQ(a.mailbox, b.mailbox);
    EXPECT_EQ(a.uid, b.uid);
    EXPECT_EQ(a.sender, b.sender);
    EXPECT_EQ(a.senderEmail, b.senderEmail);
    EXPECT_EQ(a.subject, b.subject);
    EXPECT_EQ(a.preview, b.preview);
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(a.rawBody, b.rawBody);
    EXPECT_EQ(a.attachmentNames, b.attachmentNames);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.receivedAt, b.receivedAt);
    EXPECT_EQ(a.unread, b.unread);
}

// Collects every debug/warning line while alive.
class CapturedDiagnostics {
public:
    // Clears the shared list, so creating a second instance also empties what a living first one
    // has collected.
    CapturedDiagnostics();
    ~CapturedDiagnostics();
    QStringList lines() const;
    bool anyStartsWith(const QString &prefix) const;

private:
    // The handler in force before construction, put back on destruction; nested instances must
    // therefore end in reverse order.
    QtMessageHandler previous_;
};
