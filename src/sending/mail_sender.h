#pragma once

// The seam between the send flow and whatever delivers mail: production uses
// TavriSmtpSender, tests hand in a fake. Both operations always complete with a
// result record whose message is a finished sentence for the user; they never
// throw.

#include "records/mail_records.h"

#include <QCoro/QCoroTask>

class MailSender {
public:
    virtual ~MailSender() = default;

    virtual QCoro::Task<MailSendResult> send(OutgoingMailDraft draft, QString email, QString password,
                                             TavriAccountSettings settings) = 0;
    virtual QCoro::Task<MailSendResult> checkCredentials(QString email, QString password,
                                                         TavriAccountSettings settings) = 0;
};
