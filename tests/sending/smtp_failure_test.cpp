// From what happened in a conversation to the sentence the user reads.
#include "sending/smtp_failure.h"
#include "sending/tavri_smtp_sender.h"

#include "support/qt_gtest_printers.h"

#include <gtest/gtest.h>

namespace {

// One row of the classification table: the facts gathered about a conversation and the kind they
// should lead to.
struct ClassifyCase {
    const char *what;
    SmtpConversationReport report;
    // Empty means the conversation succeeded and there is no failure to report.
    std::optional<SmtpFailureKind> kind;
};

// Builds a report from the facts that most rows differ in. A lastReply of 0 stands for a
// conversation in which no reply code was seen. The other fields keep their defaults, so a case
// that needs one of the flags sets it on the returned copy.
SmtpConversationReport report(CURLcode code, bool connected, bool greeted, int lastReply = 0)
{
    SmtpConversationReport r;
    r.code = code;
    r.connectionMade = connected;
    r.greeted = greeted;
    r.lastReplyCode = lastReply;
    return r;
}

TEST(SmtpFailure, conversationsAreClassifiedByWhatHappened)
{
    // The first two reports are alike in curl code, connection, greeting and last reply 354, so
    // only the flag can separate an unreadable attachment (other) from a missing authentication
    // (clientError). The third has CURLE_OK and a 250 reply, yet its flag must still turn it into
    // a failure.
    SmtpConversationReport vanished = report(CURLE_ABORTED_BY_CALLBACK, true, true, 354);
    vanished.attachmentUnreadable = true;
    SmtpConversationReport unauthenticated = report(CURLE_ABORTED_BY_CALLBACK, true, true, 354);
    unauthenticated.stoppedUnauthenticated = true;
    SmtpConversationReport checkedWithoutAuth = report(CURLE_OK, true, true, 250);
    checkedWithoutAuth.stoppedUnauthenticated = true;

    // The curl code alone does not decide the kind. CURLE_SEND_ERROR after 354 is a network
    // failure, but after 550 it is a clientError, since the server had already refused; a receive
    // error after 421 is treated the same way. A timeout splits three ways: not connected gives
    // network, connected but not greeted gives clientError, and greeted gives timeout.
    const ClassifyCase cases[] = {
        {"accepted", report(CURLE_OK, true, true, 250), std::nullopt},
        {"unknown host", report(CURLE_COULDNT_RESOLVE_HOST, false, false), SmtpFailureKind::network},
        {"refused port", report(CURLE_COULDNT_CONNECT, false, false), SmtpFailureKind::network},
        {"reset mid-conversation", report(CURLE_RECV_ERROR, true, true, 250), SmtpFailureKind::network},
        {"write failed", report(CURLE_SEND_ERROR, true, true, 354), SmtpFailureKind::network},
        {"recipient refused", report(CURLE_SEND_ERROR, true, true, 550), SmtpFailureKind::clientError},
        {"closed after 421", report(CURLE_RECV_ERROR, true, true, 421), SmtpFailureKind::clientError},
        {"no connection in time", report(CURLE_OPERATION_TIMEDOUT, false, false), SmtpFailureKind::network},
        {"no greeting in time", report(CURLE_OPERATION_TIMEDOUT, true, false), SmtpFailureKind::clientError},
        {"no reply in time", report(CURLE_OPERATION_TIMEDOUT, true, true, 220), SmtpFailureKind::timeout},
        {"untrusted certificate", report(CURLE_PEER_FAILED_VERIFICATION, true, false), SmtpFailureKind::tls},
        {"handshake failed", report(CURLE_SSL_CONNECT_ERROR, true, false), SmtpFailureKind::tls},
        {"bad password", report(CURLE_LOGIN_DENIED, true, true, 535), SmtpFailureKind::clientError},
        {"no STARTTLS", report(CURLE_USE_SSL_FAILED, true, true, 250), SmtpFailureKind::clientError},
        {"EHLO refused", report(CURLE_REMOTE_ACCESS_DENIED, true, true, 502), SmtpFailureKind::clientError},
        {"odd reply", report(CURLE_WEIRD_SERVER_REPLY, true, true, 554), SmtpFailureKind::clientError},
        {"attachment vanished", vanished, SmtpFailureKind::other},
        {"server let us in without AUTH", unauthenticated, SmtpFailureKind::clientError},
        {"check without AUTH", checkedWithoutAuth, SmtpFailureKind::clientError},
        {"malformed address", report(CURLE_URL_MALFORMAT, false, false), SmtpFailureKind::other},
    };
    for (const ClassifyCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(classifySmtpConversation(c.report), c.kind);
    }
}

TEST(SmtpFailure, eachKindHasItsSentenceForSendAndForCheck)
{
    // A kind with the sentence expected for each of the two operations. The clientError kind has
    // no row here; the wording of refusals is covered through mailerErrorMessage in the next test.
    struct MessageCase {
        SmtpFailureKind kind;
        QString send;
        QString check;
    };
    const MessageCase cases[] = {
        {SmtpFailureKind::network, QStringLiteral("Não foi possível conectar ao servidor de envio."),
         QStringLiteral("Não foi possível conectar ao servidor SMTP.")},
        {SmtpFailureKind::tls, QStringLiteral("O certificado de segurança do servidor de envio não é válido."),
         QStringLiteral("O certificado de segurança do servidor SMTP não é válido.")},
        {SmtpFailureKind::timeout, QStringLiteral("O servidor demorou para enviar a mensagem."),
         QStringLiteral("O servidor SMTP demorou para responder.")},
        {SmtpFailureKind::other, QStringLiteral("Não foi possível enviar o email. Confira a configuração SMTP."),
         QStringLiteral("Não foi possível validar o envio SMTP.")},
    };
    for (const MessageCase &c : cases) {
        EXPECT_EQ(smtpFailureMessage(SmtpOperation::send, c.kind), c.send);
        EXPECT_EQ(smtpFailureMessage(SmtpOperation::checkCredentials, c.kind), c.check);
    }
    EXPECT_EQ(smtpSuccessMessage(SmtpOperation::send), QStringLiteral("Email enviado com sucesso."));
    EXPECT_EQ(smtpSuccessMessage(SmtpOperation::checkCredentials), QStringLiteral("Configuração SMTP validada."));
}

TEST(SmtpFailure, mailerErrorMessageJoinsTrimmedProblems)
{
    // With no problems listed there is nothing to quote, so the general refusal sentence is used
    // without the "Falha no envio SMTP" prefix.
    EXPECT_EQ(TavriSmtpSender::mailerErrorMessage(SmtpClientError{}),
              QStringLiteral("O servidor recusou o envio ou as credenciais SMTP."));
    // A blank entry and a null string are both empty once trimmed, so this list must read the same
    // as the empty one.
    EXPECT_EQ(TavriSmtpSender::mailerErrorMessage(SmtpClientError{{QStringLiteral("  "), QString()}}),
              QStringLiteral("O servidor recusou o envio ou as credenciais SMTP."));
    // Each problem is trimmed at its ends only, and those left are joined with one space. The
    // trailing space after "eu" goes and the blank middle entry vanishes, giving "eu The from",
    // while the double spaces inside the problems stay.
    EXPECT_EQ(TavriSmtpSender::mailerErrorMessage(SmtpClientError{
                  {QStringLiteral("Envelope mail address is invalid.  eu "), QStringLiteral(" "),
                   QStringLiteral("The from address is invalid.  ( <eu>)")}}),
              QStringLiteral("Falha no envio SMTP: Envelope mail address is invalid.  eu The from address is "
                             "invalid.  ( <eu>)"));
}

TEST(SmtpFailure, serverDescriptionFollowsTheAccountSettings)
{
    TavriAccountSettings derived;
    derived.smtpPort = 587;
    derived.smtpUseSsl = false;
    const SmtpServerDescription fromDomain =
        TavriSmtpSender::server(QStringLiteral(" Ana@Exemplo.COM.br "), QStringLiteral(" s3nha "), derived);
    EXPECT_EQ(fromDomain.host, QStringLiteral("mail.exemplo.com.br"));
    EXPECT_EQ(fromDomain.port, 587);
    EXPECT_FALSE(fromDomain.implicitTls);
    EXPECT_FALSE(fromDomain.acceptInvalidCertificates);
    EXPECT_FALSE(fromDomain.allowInsecureConnection);
    EXPECT_EQ(fromDomain.username, QStringLiteral(" Ana@Exemplo.COM.br "));
    EXPECT_EQ(fromDomain.password, QStringLiteral(" s3nha "));

    // A configured host is trimmed and lower-cased and then used without looking at the address,
    // which is why "sem-arroba" is accepted here. Port and security are left alone, so the 465 and
    // implicit TLS expected below are the defaults of the settings.
    TavriAccountSettings configured;
    configured.smtpHost = QStringLiteral("  SMTP.Provedor.NET ");
    const SmtpServerDescription explicitHost =
        TavriSmtpSender::server(QStringLiteral("sem-arroba"), QStringLiteral("x"), configured);
    EXPECT_EQ(explicitHost.host, QStringLiteral("smtp.provedor.net"));
    EXPECT_EQ(explicitHost.port, 465);
    EXPECT_TRUE(explicitHost.implicitTls);

    // Without a configured host the address must yield a domain. These have no at sign, two of
    // them, and nothing but a space after it, and each has to throw instead of producing a host
    // such as "mail.".
    for (const char *bad : {"sem-arroba", "a@b@c", "ana@ "})
        EXPECT_THROW(TavriSmtpSender::server(QString::fromUtf8(bad), QStringLiteral("x"), TavriAccountSettings{}),
                     EmailFormatError)
            << bad;
}

} // namespace
