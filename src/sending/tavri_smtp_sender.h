#pragma once

// Sends mail and checks SMTP credentials over libcurl. TLS is mandatory
// (implicit TLS or STARTTLS) and the server certificate is always verified.
// Each call opens its own connection on a worker thread; the coroutine that
// awaits it stays on the caller's thread.

#include "sending/mail_sender.h"
#include "sending/smtp_conversation.h"
#include "sending/smtp_failure.h"

#include <chrono>

class TavriSmtpSender : public MailSender {
public:
    explicit TavriSmtpSender(std::chrono::milliseconds sendTimeout = std::chrono::seconds(60),
                             std::chrono::milliseconds checkTimeout = std::chrono::seconds(25),
                             QString trustedCaFile = {});

    QCoro::Task<MailSendResult> send(OutgoingMailDraft draft, QString email, QString password,
                                     TavriAccountSettings settings) override;
    QCoro::Task<MailSendResult> checkCredentials(QString email, QString password,
                                                 TavriAccountSettings settings) override;

    // Host, port, security and login for one call. Throws EmailFormatError
    // when no host is configured and the address has no usable domain.
    static SmtpServerDescription server(const QString &email, const QString &password,
                                        const TavriAccountSettings &settings);

    // "Falha no envio SMTP: " and the problems, or the generic refusal when the
    // error lists none.
    static QString mailerErrorMessage(const SmtpClientError &error);

private:
    std::chrono::milliseconds sendTimeout_;
    std::chrono::milliseconds checkTimeout_;
    QString trustedCaFile_;
};
