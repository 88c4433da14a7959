// `tavrimail-tool login` against the Dovecot test server: the result as JSON,
// the password taken from standard input and never shown.
#include "support/dovecot_test_server.h"
#include "support/qt_gtest_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Starts the command-line tool as a child process, feeds it a password on standard input and
// judges it by exit code, standard output and standard error. runTool blocks until the process
// ends and returns all three in one ToolRun. The login test first prepares a user with two mails
// on the running server, then tries a right and a wrong password; the option test needs no server,
// because its arguments are expected to be refused.
struct ToolRun {
    // Stays at -1 unless the process ended normally, a value none of the expected codes uses.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QStringList &args, const QByteArray &input)
{
    QProcess tool;
    tool.start(QStringLiteral(TAVRI_BINARY_DIR "/tools/tavrimail-tool"), args);
    tool.write(input);
    // Closing the channel sends end of input once the written data has gone out, so a tool reading
    // up to the end does not wait for more.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60'000))
        tool.kill();
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput(),
            tool.readAllStandardError()};
}

} // namespace

TEST(LoginTool, PrintsTheConversationResultAndNeverThePassword)
{
    const DovecotTestServer dovecot = DovecotTestServer::fromEnvironmentOfBuild();
    ASSERT_TRUE(dovecot.isRunning());
    const QString user = QStringLiteral("login-tool@tavri.test");
    const QString password = QStringLiteral("senha-da-ferramenta");
    ASSERT_TRUE(dovecot.resetUser(user, password));
    // The append order gives "um" UID 1 and "dois" UID 2, so "dois" must be printed first.
    ASSERT_TRUE(dovecot.append(user, QStringLiteral("INBOX"),
                               {{"Subject: um\n\nprimeira\n", {}, {}}, {"Subject: dois\n\nsegunda\n", {}, {}}},
                               password));

    struct Case {
        const char *name;
        QString typed;
        int exitCode;
        bool success;
        const char *message;
    };
    // Each typed password ends in a newline, as at a terminal. A refused login still prints a JSON
    // result but exits with 1.
    const Case cases[] = {
        {"right password", password + "\n", 0, true, "Conta adicionada com sucesso."},
        {"wrong password", "senha-errada-123\n", 1, false,
         "Email ou senha incorretos. Confira os dados e tente novamente."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The CA path lets the tool verify the test server's certificate.
        const ToolRun run = runTool({"login", "--email", user, "--host", dovecot.host(), "--port",
                                     QString::number(dovecot.port()), "--ca", dovecot.caPath(), "--all"},
                                    c.typed.toUtf8());

        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        QJsonParseError error;
        const QJsonObject result = QJsonDocument::fromJson(run.out, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
        EXPECT_EQ(result.value("success").toBool(), c.success);
        EXPECT_EQ(result.value("message").toString(), QString::fromUtf8(c.message));
        // After a failure the result does not repeat the settings or address that were tried: the
        // port reads 993, the standard one for IMAP over TLS, and the email is empty.
        EXPECT_EQ(result.value("settings").toObject().value("incomingPort").toInt(),
                  c.success ? dovecot.port() : 993);
        EXPECT_EQ(result.value("email").toString(), c.success ? user : QString());
        const QJsonArray messages = result.value("messages").toArray();
        // Must be fatal, since the checks below index into the array.
        ASSERT_EQ(messages.size(), c.success ? 2 : 0);
        if (c.success) {
            // Stored form, newest first; the stored form never carries htmlBody.
            EXPECT_EQ(messages[0].toObject().value("uid").toInteger(), 2);
            EXPECT_EQ(messages[0].toObject().value("subject").toString(), "dois");
            EXPECT_EQ(messages[1].toObject().value("folder").toString(), "Entrada");
            EXPECT_FALSE(messages[0].toObject().contains("htmlBody"));
            // Looks at the raw bytes because parsing would hide the key order: QJsonObject keeps
            // its keys sorted. This pins order and spacing of the printed form.
            EXPECT_TRUE(run.out.contains("{\"folder\": \"Entrada\", \"mailbox\": \"INBOX\", \"uid\": 2,"))
                << run.out.toStdString();
        }
        // Without the trim, the search would include the newline and miss a password printed in
        // the middle of a line.
        const QString typed = c.typed.trimmed();
        EXPECT_FALSE(run.out.contains(typed.toUtf8()));
        EXPECT_FALSE(run.err.contains(typed.toUtf8()));
    }
}

TEST(LoginTool, RefusesAPasswordOnTheCommandLineAndConflictingOptions)
{
    // Each row breaks one rule: a password as an argument, --spam together with --mailbox, --days
    // together with --all, a port that is not a number, and no email.
    const QStringList invalid[] = {
        {"login", "--email", "a@b.c", "--password", "x"},
        {"login", "--email", "a@b.c", "--spam", "--mailbox", "Junk"},
        {"login", "--email", "a@b.c", "--days", "7", "--all"},
        {"login", "--email", "a@b.c", "--port", "nove"},
        {"login", "--host", "127.0.0.1"},
    };
    for (const QStringList &args : invalid) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ToolRun run = runTool(args, "pw\n");
        // Exit code 2 sets usage errors apart from the 1 of a refused login, and nothing may reach
        // standard output, where a caller expects JSON.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
    }
}
