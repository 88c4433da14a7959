#pragma once

// What the mailbox controller and the account form need from the IMAP client:
// one complete conversation per call, answered as a TavriLoginResult that
// never signals failure by exception. TavriImapAuthenticator is the real
// implementation; tests hand the controller a fake.

#include "records/mail_records.h"

#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

struct TavriLoginRequest {
    QString email;
    QString password;
    TavriAccountSettings settings;
    // UIDs already held (or removed) locally for the mailbox; never fetched again.
    QSet<qint64> knownUids;
    // Search only the last so many 24-hour days; none searches everything.
    std::optional<int> syncPeriodDays;
    // Also decides the folder of the fetched messages: "Entrada" or "Spam".
    ImapFolderKind folderKind = ImapFolderKind::inbox;
    // Mailbox to select; when given, the spam mailbox is not looked up.
    std::optional<QString> mailboxName;
    // Fetch exactly this message, whole, instead of searching.
    std::optional<qint64> onlyUid;
};

// The request that fetches one whole message: the inbox kind for "INBOX" in
// any letter case, the spam kind for any other mailbox.
TavriLoginRequest loginRequestForUid(const QString &email, const QString &mailbox, const QString &password,
                                     const TavriAccountSettings &settings, qint64 uid);

class ImapClient {
public:
    virtual ~ImapClient() = default;

    // One conversation: log in, choose and select the mailbox, fetch, log out.
    // Calls are independent and may overlap.
    virtual QCoro::Task<TavriLoginResult> login(TavriLoginRequest request) = 0;

    // One whole message by UID; when found it is the first of the result's messages.
    virtual QCoro::Task<TavriLoginResult> fetchMessageByUid(QString email, QString mailbox, QString password,
                                                            TavriAccountSettings settings, qint64 uid)
    {
        return login(loginRequestForUid(email, mailbox, password, settings, uid));
    }
};
