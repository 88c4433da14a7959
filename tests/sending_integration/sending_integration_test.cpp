// TavriSmtpSender and tavrimail-tool against aiosmtpd on loopback
// (scripts/smtp-test-server.py): what arrives, and what the user is told when
// it does not.
#include "sending/tavri_smtp_sender.h"

#include "support/qt_gtest_printers.h"
#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The sentence for a clientError with no problems to quote. Wrong passwords, refused recipients,
// missing AUTH and missing STARTTLS all end in it, so the tests below share one copy.
const QString refused = QStringLiteral("O servidor recusou o envio ou as credenciais SMTP.");

// What the running test server says about itself, plus readers for the files it writes. The object
// is read once and then constant, but commandLog and receivedMessage open the files again on each
// call and so see what the latest conversation added.
struct TestServer {
    QString host;
    // Port numbers keyed by listener name, such as "implicit" or "starttls".
    QJsonObject ports;
    QString user;
    QString password;
    QString ca;
    QString mailDir;
    QString stateDir;

    static const TestServer &shared()
    {
        // The state is loaded on first use and kept for the whole run. Without the file no test
        // here can work, so qFatal ends the process instead of letting every test fail for a
        // reason that is hard to trace.
        static const TestServer server = [] {
            QFile file(QStringLiteral(SMTP_TEST_STATE_DIR "/state.json"));
            if (!file.open(QIODevice::ReadOnly))
                qFatal("no SMTP test server state in %s: run the tests through ctest", SMTP_TEST_STATE_DIR);
            const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
            // The values are matched to the fields by position. Most are strings, so changing the
            // field order without changing this list would still compile and silently swap, for
            // example, the user and the password.
            return TestServer{state[QStringLiteral("host")].toString(), state[QStringLiteral("ports")].toObject(),
                              state[QStringLiteral("user")].toString(), state[QStringLiteral("password")].toString(),
                              state[QStringLiteral("ca")].toString(), state[QStringLiteral("mailDir")].toString(),
                              state[QStringLiteral("stateDir")].toString()};
        }();
        return server;
    }

    // Builds account settings for one listener. The security mode is the caller's choice and is
    // not taken from the listener, which lets a test pair "plain" with implicit TLS on purpose. A
    // name that is not in ports gives port 0.
    TavriAccountSettings settings(const char *listener, bool implicitTls) const
    {
        TavriAccountSettings settings;
        settings.smtpHost = host;
        settings.smtpPort = ports[QLatin1String(listener)].toInt();
        settings.smtpUseSsl = implicitTls;
        return settings;
    }

    // The listener's log as non-empty lines. The log is shared by all tests that use the listener,
    // so a test that cares about its own conversations has to remember the earlier size. A log
    // that cannot be opened gives an empty list, the same as one without commands.
    QStringList commandLog(const char *listener) const
    {
        QFile file(stateDir + QStringLiteral("/commands-%1.log").arg(QLatin1String(listener)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The record the server wrote for the message whose subject holds `marker`.
    std::optional<QJsonObject> receivedMessage(const QString &marker) const
    {
        const QStringList names = QDir(mailDir).entryList({QStringLiteral("*.json")}, QDir::Files);
        for (const QString &name : names) {
            QFile file(mailDir + QLatin1Char('/') + name);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Text that is not valid JSON parses to an empty object. Its subject is then an empty
            // string, which cannot contain a marker, so such a file is passed over like any other
            // message.
            const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
            if (record[QStringLiteral("structure")][QStringLiteral("subject")].toString().contains(marker))
                return record;
        }
        return std::nullopt;
    }
};

// The mail directory is shared by all tests, so each message needs a subject that cannot match one
// left by another test or by the other round of a loop.
QString uniqueMarker()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A sender that trusts the test server's CA and allows ten seconds for each limit. Tests call it
// inside the runTask expression, so the temporary lives until that whole statement, and with it
// the task, is finished.
TavriSmtpSender testSender()
{
    return TavriSmtpSender(10s, 10s, TestServer::shared().ca);
}

// The buffer starts uninitialised because the loop writes every byte. The upper bound of bounded
// is exclusive, so the values run from 0 to 255 and include zeros and line-break bytes, which
// would expose any handling of attachments as text.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Returns the full path, which is valid only as long as the QTemporaryDir lives. The file object
// is destroyed on return, which flushes and closes it, so the bytes are on disk before a sender
// reads them.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A valid draft with the marker in its subject. receivedMessage searches for the marker inside the
// subject, so the "Teste " in front does no harm. The body has non-ASCII letters.
OutgoingMailDraft draftMarked(const QString &marker, QStringList attachments = {})
{
    return OutgoingMailDraft{{QStringLiteral("ana@exemplo.com.br")}, QStringLiteral("Teste ") + marker,
                             QStringLiteral("Olá, tudo bem?"), std::move(attachments)};
}

// Compares without regard to case, because SMTP commands may be written in either. A short prefix
// also covers longer words: "AUTH" matches the "AUTHENTICATION ..." lines as well as the command
// itself.
bool anyLineStartsWith(const QStringList &lines, const QString &prefix)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString &line) { return line.startsWith(prefix, Qt::CaseInsensitive); });
}

TEST(SmtpDelivery, aMessageWithTwoAttachmentsArrivesWhole)
{
    const TestServer &server = TestServer::shared();
    struct Mode {
        const char *listener;
        bool implicitTls;
    };
    // The same message goes over both kinds of security, each round with a fresh directory, fresh
    // bytes and a new marker, so the second round cannot pass on the record of the first.
    for (const Mode mode : {Mode{"implicit", true}, Mode{"starttls", false}}) {
        SCOPED_TRACE(mode.listener);
        QTemporaryDir dir;
        // The sizes exercise both endings of base64. 70,001 bytes leave a remainder of 2 when
        // divided by 3, so the encoding ends with padding, while 3,000 bytes divide evenly into
        // 4,000 characters without any.
        const QByteArray sheet = randomBytes(70'001);
        const QByteArray photo = randomBytes(3'000);
        const QString marker = uniqueMarker();
        // The subject has blanks at both ends and a line break followed by "Bcc:". Passed on
        // unchanged, the break would end the Subject header and make the rest a header of its own.
        // The expectations below want the ends trimmed and the break turned into one space, with
        // all of it still in the subject.
        const OutgoingMailDraft draft{
            {QStringLiteral("ana@exemplo.com.br"), QStringLiteral("bruno@exemplo.org")},
            QStringLiteral("  Relatório ✓ ") + marker + QStringLiteral("\r\nBcc: intruso@mal.example  "),
            QStringLiteral("Segue o relatório.\nAbraços"),
            {writeFile(dir, QStringLiteral("planilha.xlsx"), sheet), writeFile(dir, QStringLiteral("foto.jpg"), photo)}};

        const MailSendResult result =
            runTask(testSender().send(draft, server.user, server.password, server.settings(mode.listener, mode.implicitTls)));
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.message, QStringLiteral("Email enviado com sucesso."));

        const std::optional<QJsonObject> record = server.receivedMessage(marker);
        // The checks below dereference the record, which is undefined for an empty optional, so
        // the test has to stop here if no message arrived.
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ((*record)[QStringLiteral("listener")].toString(), QLatin1String(mode.listener));
        EXPECT_EQ((*record)[QStringLiteral("mailFrom")].toString(), server.user);
        // These are the envelope recipients from the RCPT commands. The To header is checked
        // separately further down, since the two are sent independently and could differ.
        EXPECT_EQ((*record)[QStringLiteral("rcptTos")].toVariant().toStringList(), draft.recipients);
        EXPECT_EQ((*record)[QStringLiteral("authenticatedAs")].toString(), server.user);

        const QJsonObject structure = (*record)[QStringLiteral("structure")].toObject();
        EXPECT_EQ(structure[QStringLiteral("subject")].toString(),
                  QStringLiteral("Relatório ✓ ") + marker + QStringLiteral(" Bcc: intruso@mal.example"));
        EXPECT_FALSE(structure[QStringLiteral("headerNames")].toVariant().toStringList().contains(QStringLiteral("Bcc")));
        EXPECT_EQ(structure[QStringLiteral("from")].toString(), server.user);
        EXPECT_EQ(structure[QStringLiteral("to")].toVariant().toStringList(), draft.recipients);
        EXPECT_EQ(structure[QStringLiteral("contentType")].toString(), QStringLiteral("multipart/mixed"));
        const QJsonArray parts = structure[QStringLiteral("parts")].toArray();
        // The body comes first and the attachments follow in draft order. The size is asserted
        // because the lines below index the parts directly.
        ASSERT_EQ(parts.size(), 3);
        EXPECT_EQ(parts[0][QStringLiteral("contentType")].toString(), QStringLiteral("text/plain"));
        EXPECT_EQ(parts[0][QStringLiteral("charset")].toString(), QStringLiteral("utf-8"));
        // The body was given with a bare line feed and no final line end. It arrives with CRLF
        // between the lines and one more CRLF at the end.
        EXPECT_EQ(parts[0][QStringLiteral("text")].toString(), QStringLiteral("Segue o relatório.\r\nAbraços\r\n"));
        EXPECT_EQ(parts[1][QStringLiteral("filename")].toString(), QStringLiteral("planilha.xlsx"));
        // The attachment holds random bytes, so this type can only have come from the .xlsx name.
        // The same goes for image/jpeg and foto.jpg.
        EXPECT_EQ(parts[1][QStringLiteral("contentType")].toString(),
                  QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        EXPECT_EQ(parts[1][QStringLiteral("disposition")].toString(), QStringLiteral("attachment"));
        EXPECT_EQ(QByteArray::fromBase64(parts[1][QStringLiteral("base64")].toString().toLatin1()), sheet);
        EXPECT_EQ(parts[2][QStringLiteral("filename")].toString(), QStringLiteral("foto.jpg"));
        EXPECT_EQ(parts[2][QStringLiteral("contentType")].toString(), QStringLiteral("image/jpeg"));
        EXPECT_EQ(QByteArray::fromBase64(parts[2][QStringLiteral("base64")].toString().toLatin1()), photo);
    }
    // Both servers offer LOGIN and PLAIN: LOGIN is the one used.
    for (const char *listener : {"implicit", "starttls"}) {
        // The comparison is with a whole log line, so mechanism, user and outcome must all match.
        // PLAIN in place of LOGIN would fail here even though the mail was delivered.
        EXPECT_TRUE(server.commandLog(listener).contains(QStringLiteral("AUTHENTICATION LOGIN ") + server.user +
                                                         QStringLiteral(" accepted")))
            << listener;
    }
}

TEST(SmtpDelivery, credentialsAreCheckedOverEitherSecurity)
{
    const TestServer &server = TestServer::shared();
    // A check authenticates without sending mail, so there is no record to look for and the result
    // itself is the evidence.
    for (const auto &[listener, implicitTls] : {std::pair{"implicit", true}, std::pair{"starttls", false}}) {
        const MailSendResult result =
            runTask(testSender().checkCredentials(server.user, server.password, server.settings(listener, implicitTls)));
        EXPECT_TRUE(result.success) << listener;
        EXPECT_EQ(result.message, QStringLiteral("Configuração SMTP validada.")) << listener;
    }
}

TEST(SmtpDelivery, aServerOfferingOnlyPlainGetsPlain)
{
    const TestServer &server = TestServer::shared();
    const QString marker = uniqueMarker();
    const TavriAccountSettings settings = server.settings("plainAuthOnly", true);
    // The send and the check choose their mechanism from what the server offers, so both have to
    // fall back to PLAIN. They run before the log is read and are therefore both covered by it.
    EXPECT_TRUE(runTask(testSender().send(draftMarked(marker), server.user, server.password, settings)).success);
    EXPECT_TRUE(runTask(testSender().checkCredentials(server.user, server.password, settings)).success);
    EXPECT_TRUE(server.receivedMessage(marker).has_value());
    const QStringList log = server.commandLog("plainAuthOnly");
    EXPECT_TRUE(log.contains(QStringLiteral("AUTHENTICATION PLAIN ") + server.user + QStringLiteral(" accepted")));
    // LOGIN must not even be attempted first. The accepted PLAIN line does not trip this search,
    // because "AUTHENTICATION PLAIN" does not start with "AUTH LOGIN".
    EXPECT_FALSE(anyLineStartsWith(log, QStringLiteral("AUTH LOGIN")));
}

TEST(SmtpDelivery, refusalsReachTheUserAsTheServerRefusal)
{
    const TestServer &server = TestServer::shared();
    // One refusal: the listener and its security, and the password and recipient to try. The
    // expected sentence is the same for each row and so is not part of it.
    struct Case {
        const char *what;
        const char *listener;
        bool implicitTls;
        QString password;
        QString recipient;
    };
    const Case cases[] = {
        {"wrong password", "implicit", true, QStringLiteral("senha-errada"), QStringLiteral("ana@exemplo.com.br")},
        {"wrong password, STARTTLS", "starttls", false, QStringLiteral("senha-errada"), QStringLiteral("ana@exemplo.com.br")},
        {"recipient refused", "implicit", true, server.password, QStringLiteral("recusado@exemplo.com.br")},
        {"server offers no AUTH", "noAuth", true, server.password, QStringLiteral("ana@exemplo.com.br")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString marker = uniqueMarker();
        OutgoingMailDraft draft = draftMarked(marker);
        // Replaces the default recipient, so in the refused-recipient row the bad address is the
        // only one and nothing can be delivered in part.
        draft.recipients = {c.recipient};
        const TavriAccountSettings settings = server.settings(c.listener, c.implicitTls);
        const MailSendResult sent = runTask(testSender().send(draft, server.user, c.password, settings));
        EXPECT_FALSE(sent.success);
        EXPECT_EQ(sent.message, refused);
        // The sentence alone would not show that nothing was delivered. This matters most for the
        // listener without AUTH, where the send must stop instead of going on unauthenticated.
        EXPECT_FALSE(server.receivedMessage(marker).has_value());
    }
    for (const Case &c : cases) {
        // The noAuth row carries the right password too and is skipped along with the refused
        // recipient. Its check is made on its own after the loop.
        if (c.password == server.password)
            continue;  // a refused recipient is no matter for the check
        SCOPED_TRACE(c.what);
        const MailSendResult checked =
            runTask(testSender().checkCredentials(server.user, c.password, server.settings(c.listener, c.implicitTls)));
        EXPECT_FALSE(checked.success);
        EXPECT_EQ(checked.message, refused);
    }
    const MailSendResult noAuthCheck =
        runTask(testSender().checkCredentials(server.user, server.password, server.settings("noAuth", true)));
    EXPECT_FALSE(noAuthCheck.success);
    EXPECT_EQ(noAuthCheck.message, refused);
}

TEST(SmtpDelivery, aServerWithoutStartTlsNeverSeesCredentials)
{
    const TestServer &server = TestServer::shared();
    // Remembers how long the log already is, because another test also talks to this listener and
    // test order must not matter.
    const qsizetype before = server.commandLog("plain").size();
    const QString marker = uniqueMarker();
    // With implicit TLS off the sender insists on STARTTLS. This listener does not offer it, so
    // both conversations must end as a refusal before any user name or password is sent.
    const TavriAccountSettings settings = server.settings("plain", false);
    const MailSendResult sent = runTask(testSender().send(draftMarked(marker), server.user, server.password, settings));
    const MailSendResult checked = runTask(testSender().checkCredentials(server.user, server.password, settings));
    EXPECT_EQ(sent.message, refused);
    EXPECT_EQ(checked.message, refused);
    EXPECT_FALSE(server.receivedMessage(marker).has_value());

    const QStringList log = server.commandLog("plain");
    EXPECT_GE(log.size() - before, 2);  // the two conversations did reach the server
    // Only the new lines are searched for EHLO, to show that these conversations got that far. The
    // two searches after it cover the whole log, since no test may ever cause an AUTH or MAIL
    // command on this listener.
    EXPECT_TRUE(anyLineStartsWith(log.mid(before), QStringLiteral("EHLO")));
    EXPECT_FALSE(anyLineStartsWith(log, QStringLiteral("AUTH")));
    EXPECT_FALSE(anyLineStartsWith(log, QStringLiteral("MAIL")));
}

TEST(SmtpDelivery, implicitTlsAgainstAPlainServerFailsWithoutCredentials)
{
    const TestServer &server = TestServer::shared();
    // The client opens with a TLS handshake while the listener speaks plain text, so no secure
    // channel can come about. The test asks only for failure and for the absence of AUTH, and
    // leaves open which sentence the user gets.
    const TavriAccountSettings settings = server.settings("plain", true);
    const MailSendResult sent = runTask(testSender().send(draftMarked(uniqueMarker()), server.user, server.password, settings));
    const MailSendResult checked = runTask(testSender().checkCredentials(server.user, server.password, settings));
    EXPECT_FALSE(sent.success);
    EXPECT_FALSE(checked.success);
    EXPECT_FALSE(anyLineStartsWith(server.commandLog("plain"), QStringLiteral("AUTH")));
}

TEST(SmtpDelivery, anUntrustedCertificateIsReportedAsSuch)
{
    const TestServer &server = TestServer::shared();
    const TavriAccountSettings settings = server.settings("untrusted", true);
    const MailSendResult sent = runTask(testSender().send(draftMarked(uniqueMarker()), server.user, server.password, settings));
    EXPECT_EQ(sent.message, QStringLiteral("O certificado de segurança do servidor de envio não é válido."));
    const MailSendResult checked = runTask(testSender().checkCredentials(server.user, server.password, settings));
    EXPECT_EQ(checked.message, QStringLiteral("O certificado de segurança do servidor SMTP não é válido."));
    // The certificate is judged during the handshake, before the first SMTP command, so nothing
    // may have been logged. An absent log file reads as empty as well.
    EXPECT_TRUE(server.commandLog("untrusted").isEmpty());

    // Without the test CA the trusted server's certificate is unknown too.
    const MailSendResult unknown = runTask(
        TavriSmtpSender(10s, 10s).checkCredentials(server.user, server.password, server.settings("implicit", true)));
    EXPECT_EQ(unknown.message, QStringLiteral("O certificado de segurança do servidor SMTP não é válido."));
}

TEST(SmtpDelivery, aClosedPortIsAConnectionFailure)
{
    // Finds a port with nothing behind it: the probe lets the system choose a free one, and the
    // inner block destroys the probe before the sender connects. Were the probe still listening,
    // the connection would be accepted and the failure would be of another kind.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    TavriAccountSettings settings;
    settings.smtpHost = QStringLiteral("127.0.0.1");
    settings.smtpPort = port;
    // Used only for the user name and password here; the settings above point away from the test
    // server.
    const TestServer &server = TestServer::shared();
    const MailSendResult sent = runTask(testSender().send(draftMarked(uniqueMarker()), server.user, server.password, settings));
    EXPECT_EQ(sent.message, QStringLiteral("Não foi possível conectar ao servidor de envio."));
    const MailSendResult checked = runTask(testSender().checkCredentials(server.user, server.password, settings));
    EXPECT_EQ(checked.message, QStringLiteral("Não foi possível conectar ao servidor SMTP."));
}

TEST(SmtpDelivery, anAttachmentRemovedAfterPickingStopsTheSend)
{
    const TestServer &server = TestServer::shared();
    QTemporaryDir dir;
    const QString kept = writeFile(dir, QStringLiteral("fica.txt"), QByteArrayLiteral("fica"));
    const QString removed = writeFile(dir, QStringLiteral("some.pdf"), randomBytes(1000));
    const QString marker = uniqueMarker();
    // The draft holds paths and not contents, so deleting the file afterwards leaves a path that
    // no longer leads anywhere. The readable attachment comes first, so the send cannot pass just
    // because one file was fine.
    const OutgoingMailDraft draft = draftMarked(marker, {kept, removed});
    ASSERT_TRUE(QFile::remove(removed));

    const MailSendResult sent =
        runTask(testSender().send(draft, server.user, server.password, server.settings("implicit", true)));
    EXPECT_FALSE(sent.success);
    // An unreadable attachment is a local problem, so the user gets the sentence of the kind
    // "other" and not the server's refusal.
    EXPECT_EQ(sent.message, QStringLiteral("Não foi possível enviar o email. Confira a configuração SMTP."));
    // Neither a message without the missing file nor a truncated one may have been accepted.
    EXPECT_FALSE(server.receivedMessage(marker).has_value());
}

// What one run of the command-line tool left behind. The output is kept whole so that it can be
// searched for passwords, separately from the parsed result.
struct ToolRun {
    int exitCode = -1;
    // Parsed from stdout alone; empty if that was not a JSON object.
    QJsonObject result;
    QByteArray output;  // stdout and stderr together
};

// Runs the tool to its end and collects what it printed. The password goes in as one line on
// stdin, so it does not appear among the arguments. Closing the write channel then gives the tool
// an end of input once the line is delivered, so a further read cannot block.
ToolRun runTool(const QStringList &arguments, const QByteArray &password)
{
    QProcess tool;
    tool.start(QStringLiteral(TAVRIMAIL_TOOL_PATH), arguments);
    tool.write(password + '\n');
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(60000));
    ToolRun run;
    run.exitCode = tool.exitCode();
    // Reading empties the channel, so stdout is kept in a variable and used twice. Only stdout is
    // parsed, as any text from stderr mixed in would make the JSON invalid.
    const QByteArray out = tool.readAllStandardOutput();
    run.output = out + tool.readAllStandardError();
    run.result = QJsonDocument::fromJson(out).object();
    return run;
}

TEST(SmtpTool, sendAndCheckPrintTheResultAndNeverThePassword)
{
    const TestServer &server = TestServer::shared();
    QTemporaryDir dir;
    const QString body = writeFile(dir, QStringLiteral("corpo.txt"), QByteArrayLiteral("Olá pela linha de comando"));
    const QString attachment = writeFile(dir, QStringLiteral("nota.txt"), QByteArrayLiteral("anexo"));
    const QString marker = uniqueMarker();
    // The options that send and check-smtp have in common, placed after the subcommand name. The
    // CA is passed because the tool is a process of its own and would otherwise not know the test
    // certificate.
    const QStringList account{QStringLiteral("--email"), server.user,
                              QStringLiteral("--host"), server.host,
                              QStringLiteral("--port"), QString::number(server.ports[QStringLiteral("starttls")].toInt()),
                              QStringLiteral("--starttls"),
                              QStringLiteral("--ca"), server.ca};

    const ToolRun sent = runTool(QStringList{QStringLiteral("send")} + account +
                                     QStringList{QStringLiteral("--to"), QStringLiteral("ana@exemplo.com.br"),
                                                 QStringLiteral("--to"), QStringLiteral("bia@exemplo.com.br"),
                                                 QStringLiteral("--subject"), marker,
                                                 QStringLiteral("--body-file"), body,
                                                 QStringLiteral("--attach"), attachment},
                                 server.password.toUtf8());
    EXPECT_EQ(sent.exitCode, 0) << sent.output.toStdString();
    // The whole object is compared, so an additional key in the output would fail the test as well
    // as a wrong value.
    EXPECT_EQ(sent.result, (QJsonObject{{QStringLiteral("success"), true},
                                        {QStringLiteral("message"), QStringLiteral("Email enviado com sucesso.")}}));
    const std::optional<QJsonObject> record = server.receivedMessage(marker);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ((*record)[QStringLiteral("rcptTos")].toVariant().toStringList(),
              (QStringList{QStringLiteral("ana@exemplo.com.br"), QStringLiteral("bia@exemplo.com.br")}));
    // The text body and the one attachment.
    EXPECT_EQ((*record)[QStringLiteral("structure")][QStringLiteral("parts")].toArray().size(), 2);

    const ToolRun checked = runTool(QStringList{QStringLiteral("check-smtp")} + account, server.password.toUtf8());
    EXPECT_EQ(checked.exitCode, 0);
    EXPECT_EQ(checked.result[QStringLiteral("message")].toString(), QStringLiteral("Configuração SMTP validada."));

    // A long, distinctive string, so that finding it in the output could not be a coincidence.
    const QByteArray wrongPassword = "senha-errada-que-nao-pode-aparecer";
    const ToolRun refusedCheck = runTool(QStringList{QStringLiteral("check-smtp")} + account, wrongPassword);
    // A refusal is an ordinary result: the tool still prints its JSON object on stdout and signals
    // the failure through exit code 1.
    EXPECT_EQ(refusedCheck.exitCode, 1);
    EXPECT_EQ(refusedCheck.result, (QJsonObject{{QStringLiteral("success"), false},
                                                {QStringLiteral("message"), refused}}));

    // Pointers are used because an initializer list of ToolRun values would copy each run. AUTH
    // LOGIN sends the password base64-encoded, so a printed protocol trace would show it in that
    // form, which is why the encoded text is searched for too.
    for (const ToolRun *run : {&sent, &checked, &refusedCheck}) {
        EXPECT_FALSE(run->output.contains(server.password.toUtf8()));
        EXPECT_FALSE(run->output.contains(wrongPassword));
        EXPECT_FALSE(run->output.contains(server.password.toUtf8().toBase64()));
    }
}

} // namespace
