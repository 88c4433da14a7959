/*
 * Connects the MailSender interface to the blocking SMTP conversation. Each call gathers its
 * settings in the coroutine, moves them into a worker job, awaits the report and translates it
 * into a result with a user-facing sentence. Sending first checks the envelope and builds the MIME
 * message, so a bad address is reported without contacting the server. Exceptions thrown during
 * that preparation become an ordinary failed result.
 */
#include "tavri_smtp_sender.h"

#include "sending/outgoing_message.h"
#include "text/off_thread.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>

TavriSmtpSender::TavriSmtpSender(std::chrono::milliseconds sendTimeout, std::chrono::milliseconds checkTimeout,
                                 QString trustedCaFile)
    : sendTimeout_(sendTimeout), checkTimeout_(checkTimeout), trustedCaFile_(std::move(trustedCaFile))
{
    // Runs on the constructing thread, ahead of the workers; later calls inside each attempt then
    // do nothing.
    initializeSmtpClient();
}

SmtpServerDescription TavriSmtpSender::server(const QString &email, const QString &password,
                                              const TavriAccountSettings &settings)
{
    SmtpServerDescription description;
    // May throw when no host can be worked out from the settings or the address, so both callers
    // invoke server() inside a try block.
    description.host = settings.smtpHostForEmail(email);
    description.port = settings.smtpPort;
    description.implicitTls = settings.smtpUseSsl;
    description.acceptInvalidCertificates = false;
    description.allowInsecureConnection = false;
    description.username = email;
    description.password = password;
    return description;
}

QString TavriSmtpSender::mailerErrorMessage(const SmtpClientError &error)
{
    QStringList texts;
    for (const QString &problem : error.problems) {
        // Blank problems are dropped, so a list holding only blanks ends in the generic refusal.
        // Two problems "A. " and "B." are shown as "Falha no envio SMTP: A. B."
        const QString text = problem.trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    const QString joined = texts.join(QLatin1Char(' '));
    if (joined.isEmpty())
        return QStringLiteral("O servidor recusou o envio ou as credenciais SMTP.");
    return QStringLiteral("Falha no envio SMTP: ") + joined;
}

namespace {

MailSendResult resultOf(SmtpOperation operation, const SmtpConversationReport &report)
{
    const std::optional<SmtpFailureKind> failure = classifySmtpConversation(report);
    if (!failure)
        return {true, smtpSuccessMessage(operation)};
    // Refusals during the conversation carry no problem texts, hence the empty error.
    if (*failure == SmtpFailureKind::clientError)
        return {false, TavriSmtpSender::mailerErrorMessage(SmtpClientError{})};
    return {false, smtpFailureMessage(operation, *failure)};
}

QFuture<SmtpConversationReport> startDelivery(SmtpConversationSettings conversation, OutgoingMimeMessage message)
{
    // The closure owns settings and message. It has to, because the reader inside the conversation
    // keeps a reference to the message's segments until the transfer ends, by which time the
    // coroutine may be gone.
    return offthread::runJoined([conversation = std::move(conversation), message = std::move(message)] {
        return runSmtpDelivery(conversation, message);
    });
}

QFuture<SmtpConversationReport> startCredentialCheck(SmtpConversationSettings conversation)
{
    // Owns its settings for the same reason; with no message, the conversation stops after
    // authentication.
    return offthread::runJoined(
        [conversation = std::move(conversation)] { return runSmtpCredentialCheck(conversation); });
}

MailSendResult unexpectedFailure(SmtpOperation operation)
{
    return {false, smtpFailureMessage(operation, SmtpFailureKind::other)};
}

} // namespace

// The members are copied into the frame before the first suspension, so the
// sender may be destroyed while a call is still under way.
QCoro::Task<MailSendResult> TavriSmtpSender::send(OutgoingMailDraft draft, QString email, QString password,
                                                  TavriAccountSettings settings)
{
    constexpr SmtpOperation operation = SmtpOperation::send;
    SmtpConversationSettings conversation;
    conversation.timeout = sendTimeout_;
    conversation.trustedCaFile = trustedCaFile_;
    OutgoingMimeMessage message;
    // Covers everything that can throw before the worker starts, such as an address from which no
    // host can be derived. The caller then gets the general failure sentence instead of an
    // exception.
    try {
        conversation.server = server(email, password, settings);
        // Attachments are not examined here; one that cannot be read surfaces later as a failed
        // conversation.
        const QStringList problems = outgoingMessageProblems(email, draft.recipients);
        if (!problems.isEmpty())
            co_return MailSendResult{false, mailerErrorMessage(SmtpClientError{problems})};
        message = buildOutgoingMessage(draft, email, QDateTime::currentDateTime());
    } catch (...) {
        co_return unexpectedFailure(operation);
    }

    // The future is made in a statement of its own: GCC 12 mishandles lambda
    // temporaries inside a co_await expression.
    QFuture<SmtpConversationReport> delivery = startDelivery(std::move(conversation), std::move(message));
    // Nothing after this point touches a member, which keeps the early destruction of the sender
    // harmless.
    const SmtpConversationReport report = co_await delivery;
    co_return resultOf(operation, report);
}

QCoro::Task<MailSendResult> TavriSmtpSender::checkCredentials(QString email, QString password,
                                                              TavriAccountSettings settings)
{
    constexpr SmtpOperation operation = SmtpOperation::checkCredentials;
    SmtpConversationSettings conversation;
    // Uses its own time limit, by default 25 seconds against 60 for a send.
    conversation.timeout = checkTimeout_;
    conversation.trustedCaFile = trustedCaFile_;
    try {
        conversation.server = server(email, password, settings);
    } catch (...) {
        co_return unexpectedFailure(operation);
    }

    // Kept apart from the co_await for the same compiler reason as in send().
    QFuture<SmtpConversationReport> check = startCredentialCheck(std::move(conversation));
    const SmtpConversationReport report = co_await check;
    co_return resultOf(operation, report);
}
