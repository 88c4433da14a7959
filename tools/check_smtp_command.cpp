// tavrimail-tool check-smtp: proves that the SMTP settings and password work.
#include "command_registry.h"
#include "smtp_tool_options.h"

#include "sending/tavri_smtp_sender.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QTextStream>

namespace {

// Bad arguments give status 2 before a sender is even created. After that printSendResult sets the
// status: 0 on success, 1 on failure.
int runCheckSmtp(const QStringList &args)
{
    QCommandLineParser parser;
    addSmtpAccountOptions(parser);
    QTextStream err(stderr);
    // parse() skips the first list entry as the program name, so the subcommand name goes back in
    // front; without it the first real option would be ignored.
    if (!parser.parse(QStringList{QStringLiteral("check-smtp")} + args)) {
        err << "tavrimail-tool check-smtp: " << parser.errorText() << "\n";
        return 2;
    }
    SmtpToolAccount account;
    QString error;
    if (!readSmtpAccount(parser, account, error)) {
        err << "tavrimail-tool check-smtp: " << error << "\n";
        return 2;
    }
    TavriSmtpSender sender(std::chrono::seconds(60), std::chrono::seconds(25), account.trustedCaFile);
    // waitFor returns only once the task has finished, so sender and account outlive it.
    const MailSendResult result =
        QCoro::waitFor(sender.checkCredentials(account.email, account.password, account.settings));
    return printSendResult(result);
}

ToolCommandRegistration reg{
    QStringLiteral("check-smtp"),
    QStringLiteral("check-smtp --email ADDRESS [--host H] [--port P] [--starttls] [--ca FILE]   (password on stdin)"),
    runCheckSmtp};

} // namespace
