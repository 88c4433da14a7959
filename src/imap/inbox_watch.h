#pragma once

// The conversation that watches an account's inbox for new mail while the
// application runs: LOGIN, CAPABILITY, EXAMINE INBOX (read-only), then IDLE,
// ended with DONE and begun again at a fixed interval (servers drop clients
// that stay idle for 30 minutes). Growth of the message count is reported as
// it comes; the conversation ends only on a failure, on a server without
// IDLE, or when its owner interrupts it. It is a conversation of its own and
// nothing else is sent over its connection.

#include "imap/imap_session.h"
#include "records/mail_records.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

struct InboxWatchRequest {
    QString email;
    QString password;
    TavriAccountSettings settings;
};

struct InboxWatchEvents {
    // The server listens: the inbox is examined and IDLE accepted. Runs once
    // per conversation.
    std::function<void()> watching;
    // The inbox holds more messages than when last seen.
    std::function<void()> newMail;
};

enum class InboxWatchEnd {
    interrupted,  // its owner ended it
    noIdle,       // the server does not offer IDLE
    authFailed,   // LOGIN refused (NO or BAD)
    failed,       // anything else: connection, time-out, TLS, a misbehaving server
};

struct InboxWatchOutcome {
    InboxWatchEnd end = InboxWatchEnd::failed;
    QString detail;  // for diagnostics; never holds the password
};

// One watching conversation; made anew for each attempt.
class InboxWatch {
public:
    virtual ~InboxWatch() = default;
    // Runs until the conversation ends; call once.
    virtual QCoro::Task<InboxWatchOutcome> run(InboxWatchRequest request, InboxWatchEvents events) = 0;
    // Ends a running conversation soon after (it answers `interrupted`).
    virtual void interrupt() = 0;
};

struct InboxWatchLimits {
    // How long one IDLE lasts before DONE and a fresh IDLE.
    std::chrono::milliseconds idleRenewal{std::chrono::minutes(25)};
    // The most untagged lines one IDLE may bring. A server that sends more is
    // flooding, and the conversation ends rather than spend the processor.
    qsizetype maxLinesPerIdle = 2000;
    // The most one literal among them may announce.
    qint64 maxLiteralOctets = 64 * 1024;
};

class ImapInboxWatch : public InboxWatch, public std::enable_shared_from_this<ImapInboxWatch> {
public:
    // The connection options' reply memory bound also bounds what waits in
    // IDLE to be read; the watch needs little, so callers give it little.
    explicit ImapInboxWatch(ImapConnectionOptions options, InboxWatchLimits limits = {});

    // Must be owned by a shared_ptr: the conversation keeps itself alive.
    QCoro::Task<InboxWatchOutcome> run(InboxWatchRequest request, InboxWatchEvents events) override;
    void interrupt() override;

    // For tests: sees each command line as sent (LOGIN carries the password).
    void setCommandObserver(std::function<void(const QString &tag, const QString &command)> observer);

private:
    QCoro::Task<InboxWatchOutcome> converse(const InboxWatchRequest &request, const InboxWatchEvents &events);

    ImapSession m_session;
    InboxWatchLimits m_limits;
    bool m_interrupted = false;
    bool m_started = false;
};

// What the watch needs by default from a connection's reply memory: its
// replies are a few short lines.
inline constexpr qint64 inboxWatchReplyMemory = 4 * 1024 * 1024;

namespace TavriImap {
// Whether a CAPABILITY reply lists IDLE.
bool capabilitiesOfferIdle(const QStringList &reply);
} // namespace TavriImap
