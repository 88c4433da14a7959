/*
 * Reduces the report of a finished SMTP conversation to one failure kind, or none, and supplies
 * the Portuguese sentence shown for it. The flags set by the conversation code are weighed before
 * the libcurl code, and for some codes the last reply or the progress of the connection decides
 * between kinds. Wording depends on whether the user was sending or checking credentials.
 */
#include "smtp_failure.h"

std::optional<SmtpFailureKind> classifySmtpConversation(const SmtpConversationReport &report)
{
    if (report.attachmentUnreadable)
        return SmtpFailureKind::other;
    // Must precede the switch: a credential check that ended without authentication still carries
    // CURLE_OK and would count as success, while a delivery stopped by the read callback would
    // fall into the default case.
    if (report.stoppedUnauthenticated)
        return SmtpFailureKind::clientError;

    switch (report.code) {
    case CURLE_OK:
        return std::nullopt;

    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return SmtpFailureKind::network;

    // libcurl reports a refused MAIL, RCPT or DATA as a send error; only a
    // connection that broke without a refusing reply is a network failure.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        // A last reply of 550 means the server refused a command; 250, or 0 when no reply came,
        // means the connection broke.
        return report.lastReplyCode >= 400 ? SmtpFailureKind::clientError : SmtpFailureKind::network;

    case CURLE_OPERATION_TIMEDOUT:
        // The same libcurl code covers three situations: no connection is a network failure, a
        // connected server that never greets is a client error, and silence after the greeting is
        // a real timeout.
        if (!report.connectionMade)
            return SmtpFailureKind::network;
        if (!report.greeted)
            return SmtpFailureKind::clientError;
        return SmtpFailureKind::timeout;

    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        return SmtpFailureKind::tls;

    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
    // The server could not be moved to TLS, which is grouped with refusals; the tls kind is kept
    // for handshake and certificate errors.
    case CURLE_USE_SSL_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_WEIRD_SERVER_REPLY:
        return SmtpFailureKind::clientError;

    default:
        return SmtpFailureKind::other;
    }
}

QString smtpFailureMessage(SmtpOperation operation, SmtpFailureKind kind)
{
    const bool sending = operation == SmtpOperation::send;
    switch (kind) {
    case SmtpFailureKind::network:
        return sending ? QStringLiteral("Não foi possível conectar ao servidor de envio.")
                       : QStringLiteral("Não foi possível conectar ao servidor SMTP.");
    case SmtpFailureKind::tls:
        return sending ? QStringLiteral("O certificado de segurança do servidor de envio não é válido.")
                       : QStringLiteral("O certificado de segurança do servidor SMTP não é válido.");
    case SmtpFailureKind::timeout:
        return sending ? QStringLiteral("O servidor demorou para enviar a mensagem.")
                       : QStringLiteral("O servidor SMTP demorou para responder.");
    case SmtpFailureKind::clientError:
        // Same sentence that TavriSmtpSender::mailerErrorMessage gives for an empty problem list;
        // keep the two alike.
        return QStringLiteral("O servidor recusou o envio ou as credenciais SMTP.");
    case SmtpFailureKind::other:
        // Leaves the switch for the general sentence below.
        break;
    }
    return sending ? QStringLiteral("Não foi possível enviar o email. Confira a configuração SMTP.")
                   : QStringLiteral("Não foi possível validar o envio SMTP.");
}

QString smtpSuccessMessage(SmtpOperation operation)
{
    return operation == SmtpOperation::send ? QStringLiteral("Email enviado com sucesso.")
                                            : QStringLiteral("Configuração SMTP validada.");
}
