#pragma once

// The state record of the mailbox controller. Every map except the details
// cache is keyed by account key (the address trimmed and lower-cased).

#include "controller/message_details_cache.h"
#include "records/mail_records.h"
#include "screen_interface/message_ref.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct MailboxState {
    MailFolder selectedFolder = MailFolder::all().first();  // always one of the seven
    MessageRef selectedMessage;                             // null: none
    QStringList accounts;                                   // as entered, in order
    MessageList messages;                                   // the active account's list
    QMap<QString, QString> passwords;
    QMap<QString, TavriAccountSettings> accountSettings;
    QMap<QString, MessageList> accountMessages;
    QMap<QString, QSet<QString>> locallyDeletedUids;       // removed-in-app server keys
    MessageDetailsCache messageDetails;                     // by server key, at most 3
    std::optional<QString> activeAccount;                   // spelled as in `accounts`
    std::optional<QString> cacheDirectory;
    MailSyncPeriod syncPeriod = MailSyncPeriod::lastWeek;
    bool restored = false;
    bool syncing = false;
    bool hasMoreMessages = true;
    bool accountSheetShown = false;
};
