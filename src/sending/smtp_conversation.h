#pragma once

// One SMTP conversation on libcurl, run to its end on the calling thread (the
// sender runs it on a worker thread). It answers what happened, not what to
// tell the user; smtp_failure.h turns that into a failure kind.

#include "sending/outgoing_message.h"

#include <QString>

#include <curl/curl.h>

#include <chrono>

// Where and how to connect for one call.
struct SmtpServerDescription {
    QString host;
    int port = 465;
    bool implicitTls = true;  // false: plain connection that must be upgraded with STARTTLS
    bool acceptInvalidCertificates = false;
    bool allowInsecureConnection = false;
    QString username;
    QString password;
};

struct SmtpConversationSettings {
    SmtpServerDescription server;
    // Bounds the connection attempt and every wait for a server reply.
    std::chrono::milliseconds timeout{60000};
    // An extra certificate authority to trust for this call only (tests).
    QString trustedCaFile;
};

struct SmtpConversationReport {
    CURLcode code = CURLE_OK;
    bool connectionMade = false;      // TCP (and, for implicit TLS, the handshake) completed
    bool greeted = false;             // the server's greeting arrived
    int lastReplyCode = 0;            // code of the last complete server reply, 0 when none
    bool authenticated = false;
    bool stoppedUnauthenticated = false;  // we ended it: the server let us in without AUTH
    bool attachmentUnreadable = false;    // an attachment could not be read while sending
};

// Sets up libcurl and its TLS library once per process. Call it on the main
// thread before the first conversation: TLS libraries keep per-thread state
// and expect their global set-up to happen outside short-lived workers.
void initializeSmtpClient();

SmtpConversationReport runSmtpCredentialCheck(const SmtpConversationSettings &settings);
SmtpConversationReport runSmtpDelivery(const SmtpConversationSettings &settings, const OutgoingMimeMessage &message);
