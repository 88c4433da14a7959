#pragma once

// The composer's side of sending: splitting the recipients field, the local
// copy of a sent message, and the flow the mailbox controller runs to send a
// draft with the active account.

#include "records/mail_records.h"
#include "sending/mail_sender.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

// Splits at every comma, semicolon or line feed; trims the pieces and drops the
// empty ones, keeping order and duplicates.
QStringList parseRecipientAddresses(const QString &text);

// The copy of a just-sent message kept in the "Enviados" folder.
MailMessage sentMessageCopy(const OutgoingMailDraft &draft, const QString &accountAddress, const QDateTime &sentAt);

struct SendFlowOutcome {
    MailSendResult result;
    std::optional<MailMessage> sentCopy;  // set only when the send succeeded
};

// Sends the draft with the active account. Without an active account or
// password nothing is sent. On success the outcome carries the local copy,
// stamped with `now()` read once after the server accepted the message; the
// caller inserts it at the front of the message list and saves the state.
QCoro::Task<SendFlowOutcome> sendDraftWithActiveAccount(
    std::shared_ptr<MailSender> sender, OutgoingMailDraft draft, std::optional<QString> activeAccount,
    std::optional<QString> password, TavriAccountSettings settings,
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); });
