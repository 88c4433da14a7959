#pragma once

// What went wrong in a send or a credential check, and the sentence the user
// reads for it.

#include "sending/smtp_conversation.h"

#include <QString>
#include <QStringList>

#include <optional>

// An error raised by the SMTP client itself: failed pre-flight checks carry
// their problem texts; refusals during the conversation carry none.
struct SmtpClientError {
    QStringList problems;
};

enum class SmtpFailureKind {
    network,      // not connected, refused, reset, or no connection within the time limit
    tls,          // the TLS handshake failed, e.g. an untrusted certificate
    timeout,      // a reply did not arrive within the time limit
    clientError,  // no greeting, no TLS, authentication refused or not offered, a refused command
    other,        // anything else, e.g. an attachment that could not be read
};

enum class SmtpOperation { send, checkCredentials };

// nullopt when the conversation succeeded.
std::optional<SmtpFailureKind> classifySmtpConversation(const SmtpConversationReport &report);

// The user's sentence for a failure that is not a client error.
QString smtpFailureMessage(SmtpOperation operation, SmtpFailureKind kind);

QString smtpSuccessMessage(SmtpOperation operation);
