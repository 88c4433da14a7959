// tavrimail-tool send: sends one message through the account's SMTP server.
#include "command_registry.h"
#include "smtp_tool_options.h"

#include "sending/tavri_smtp_sender.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QTextStream>

namespace {

// Reads the shared account options first, then builds the draft, and hands both to the sender.
// Usage mistakes and an unreadable body file give status 2; the outcome of sending gives 0 or 1.
int runSend(const QStringList &args)
{
    QCommandLineParser parser;
    // Declares the account options that readSmtpAccount later looks up by name, so this must come
    // before parse().
    addSmtpAccountOptions(parser);
    parser.addOption({QStringLiteral("to"), QStringLiteral("Recipient (repeatable)."), QStringLiteral("ADDRESS")});
    parser.addOption({QStringLiteral("subject"), QStringLiteral("Subject."), QStringLiteral("S")});
    parser.addOption({QStringLiteral("body-file"), QStringLiteral("UTF-8 text file with the body."),
                      QStringLiteral("F")});
    parser.addOption({QStringLiteral("attach"), QStringLiteral("File to attach (repeatable)."),
                      QStringLiteral("PATH")});
    QTextStream err(stderr);
    // The subcommand name fills the program name slot, which parse() skips. Unlike process(),
    // parse() returns false on a mistake and leaves the message and exit status to this function.
    if (!parser.parse(QStringList{QStringLiteral("send")} + args)) {
        err << "tavrimail-tool send: " << parser.errorText() << "\n";
        return 2;
    }
    SmtpToolAccount account;
    QString error;
    if (!readSmtpAccount(parser, account, error)) {
        err << "tavrimail-tool send: " << error << "\n";
        return 2;
    }

    OutgoingMailDraft draft;
    // values() gathers each --to in the order given, while value() below takes the last one if
    // --subject is repeated.
    draft.recipients = parser.values(QStringLiteral("to"));
    draft.subject = parser.value(QStringLiteral("subject"));
    // Only the paths go into the draft; the files are not opened here.
    draft.attachmentPaths = parser.values(QStringLiteral("attach"));
    if (parser.isSet(QStringLiteral("body-file"))) {
        QFile body(parser.value(QStringLiteral("body-file")));
        if (!body.open(QIODevice::ReadOnly)) {
            err << "tavrimail-tool send: cannot read " << body.fileName() << "\n";
            return 2;
        }
        // Bytes that are not valid UTF-8 become replacement characters instead of causing an
        // error.
        draft.body = QString::fromUtf8(body.readAll());
    }

    TavriSmtpSender sender(std::chrono::seconds(60), std::chrono::seconds(25), account.trustedCaFile);
    // Blocks until the task is done, so the draft, account and sender on this stack frame stay
    // alive throughout.
    const MailSendResult result =
        QCoro::waitFor(sender.send(draft, account.email, account.password, account.settings));
    return printSendResult(result);
}

ToolCommandRegistration reg{
    QStringLiteral("send"),
    QStringLiteral("send --email ADDRESS [--host H] [--port P] [--starttls] [--ca FILE] --to ADDRESS [--to ...] "
                   "[--subject S] [--body-file F] [--attach PATH ...]   (password on stdin)"),
    runSend};

} // namespace
