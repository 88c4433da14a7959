#pragma once

// The IMAP conversations the controller needs. Production uses the real IMAP
// client (imap_mail_server_client.h); tests use a scripted fake. Neither call
// throws: failures come back as unsuccessful results with a finished message.

#include "records/mail_records.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <optional>

class MailServerClient {
public:
    virtual ~MailServerClient() = default;

    // One page (at most 20) of the newest messages of the inbox or the spam
    // mailbox whose UIDs are not in `knownUids`.
    virtual QCoro::Task<TavriLoginResult> login(QString email, QString password,
                                                TavriAccountSettings settings,
                                                QSet<qint64> knownUids,
                                                std::optional<int> syncPeriodDays,
                                                ImapFolderKind folderKind) = 0;

    // One message, whole.
    virtual QCoro::Task<TavriLoginResult> fetchMessageByUid(QString email, QString mailbox,
                                                            QString password,
                                                            TavriAccountSettings settings,
                                                            qint64 uid) = 0;
};
