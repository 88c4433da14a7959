#pragma once

// Random changes of a saved state as the controller makes them (a sync page,
// a move, a removal with its marker, a sent copy, a switch of the active
// account), for the journal's property test and its kill soak. A step
// depends only on the state and the number given, so two equal states take
// equal steps.

#include "storage/saved_state.h"
#include "storage/saved_state_codec.h"
#include "storage/stored_message.h"

#include <QtGlobal>

#include <algorithm>

namespace journalsteps {

inline MailMessage stepMessage(qint64 uid, quint32 salt)
{
    MailMessage m;
    m.folder = QStringLiteral("Entrada");
    m.mailbox = salt % 5 == 0 ? QStringLiteral("Junk") : QStringLiteral("INBOX");
    m.uid = uid;
    m.sender = QStringLiteral("Remetente %1").arg(salt % 97);
    m.senderEmail = QStringLiteral("r%1@example.com").arg(salt % 97);
    m.subject = QStringLiteral("Assunto nº %1 — “aspas”").arg(uid);
    m.preview = QStringLiteral("Olá, prévia %1.").arg(salt);
    m.body = QStringLiteral("Olá, corpo %1 da mensagem.").arg(salt);
    m.rawBody = QStringLiteral("From: r@example.com\nSubject: %1\nContent-Type: text/plain\n\ncorpo %2").arg(uid).arg(salt);
    m.time = QStringLiteral("10:%1").arg(salt % 60, 2, 10, QLatin1Char('0'));
    m.receivedAt = QStringLiteral("2024-01-02T10:00:00.000Z");
    m.unread = salt % 2 == 1;
    return m;
}

inline const QStringList &stepAccounts()
{
    static const QStringList accounts = {QStringLiteral("Ana@Example.com"), QStringLiteral("bia@x.com")};
    return accounts;
}

inline SavedState startState(const QString &cacheDirectory)
{
    SavedState s;
    s.accounts = stepAccounts();
    s.activeAccount = s.accounts.first();
    s.cacheDirectory = cacheDirectory;
    for (qint64 uid = 60; uid >= 1; --uid)
        s.messages.append(stepMessage(uid, quint32(uid * 31)));
    s.accountMessages.insert(QStringLiteral("bia@x.com"), {stepMessage(7, 7), stepMessage(3, 3)});
    return s;
}

// The step counter travels with the state (in a setting), so a restarted
// writer knows where it stands.
inline qint64 stepOf(const SavedState &s)
{
    return s.accountSettings.value(QStringLiteral("ana@example.com")).incomingHost.toLongLong();
}

inline void applyStep(SavedState &s, quint32 r)
{
    const QString active = accountKey(*s.activeAccount);
    QList<MailMessage> &list = s.messages;
    const quint32 at = r / 8;
    switch (r % 8) {
    case 0:
    case 1: {  // a sync page: newer messages, the list sorted again
        qint64 top = 0;
        for (const MailMessage &m : list)
            top = std::max(top, m.uid);
        for (quint32 k = 0; k < 1 + at % 4; ++k)
            list.append(stepMessage(top + 1 + k, r + k));
        std::stable_sort(list.begin(), list.end(), [](const MailMessage &a, const MailMessage &b) { return a.uid > b.uid; });
        break;
    }
    case 2:  // a move
        if (!list.isEmpty()) {
            MailMessage &m = list[at % list.size()];
            m = m.copyWith({.folder = r % 3 ? QStringLiteral("Arquivo") : QStringLiteral("Favoritos")});
        }
        break;
    case 3:
    case 4:  // a removal, remembered so the server's copy is not fetched again
        if (!list.isEmpty()) {
            const qsizetype i = at % list.size();
            if (list.at(i).uid > 0)
                s.locallyDeletedUids[active].insert(mailMessageServerKey(list.at(i)));
            list.removeAt(i);
        }
        break;
    case 5:  // a sent copy
        list.append(stepMessage(0, r).copyWith({.folder = QStringLiteral("Enviados")}));
        break;
    case 6: {  // another account becomes the active one
        s.accountMessages.insert(active, list);
        s.activeAccount = s.accounts.at((s.accounts.indexOf(*s.activeAccount) + 1) % s.accounts.size());
        s.messages = s.accountMessages.value(accountKey(*s.activeAccount));
        break;
    }
    default:  // a setting
        s.syncPeriod = MailSyncPeriod(at % 4);
        break;
    }
    TavriAccountSettings counter;
    counter.incomingHost = QString::number(stepOf(s) + 1);
    s.accountSettings.insert(QStringLiteral("ana@example.com"), counter);
}

// The number of step `step` in a fixed sequence (the kill soak's writer and
// its checker take the same steps).
inline quint32 stepNumber(qint64 step)
{
    quint64 x = quint64(step) * 0x9e3779b97f4a7c15ULL;
    x ^= x >> 29;
    return quint32((x * 0xbf58476d1ce4e5b9ULL) >> 32);
}

// The state as a restart must find it: every list (the active one
// included), the markers and the settings in their stored forms.
inline QByteArray storedForm(const SavedState &s)
{
    AccountMessageLists lists = s.accountMessages;
    if (s.activeAccount)
        lists.insert(accountKey(*s.activeAccount), s.messages);
    return encodeAccountMessageCache(lists) + '\n' + encodeAccountUidSets(s.locallyDeletedUids).toUtf8() + '\n'
           + encodeAccountSettings(s.accountSettings).toUtf8() + '\n' + syncPeriodName(s.syncPeriod).toUtf8() + '\n'
           + s.accounts.join(',').toUtf8() + '\n' + s.activeAccount.value_or(QString()).toUtf8();
}

} // namespace journalsteps
