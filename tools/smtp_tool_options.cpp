/*
 * Gives the SMTP commands one way to take account options and report a result. A command first has
 * the options added to its parser, parses its arguments, then has the account filled from the
 * parser and standard input. Once the mail task is over, its result is printed as one line of JSON
 * and turned into the exit status.
 */
#include "smtp_tool_options.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

void addSmtpAccountOptions(QCommandLineParser &parser)
{
    parser.addOption({QStringLiteral("email"), QStringLiteral("Account address (SMTP user name)."),
                      QStringLiteral("ADDRESS")});
    parser.addOption({QStringLiteral("host"), QStringLiteral("SMTP host; derived from the address when absent."),
                      QStringLiteral("H")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("SMTP port (465, or 587 with --starttls)."),
                      QStringLiteral("P")});
    parser.addOption({QStringLiteral("starttls"), QStringLiteral("Plain connection upgraded with STARTTLS.")});
    parser.addOption({QStringLiteral("ca"), QStringLiteral("Extra CA certificate (PEM) to trust."),
                      QStringLiteral("FILE")});
}

bool readSmtpAccount(const QCommandLineParser &parser, SmtpToolAccount &account, QString &error)
{
    account.email = parser.value(QStringLiteral("email"));
    if (account.email.isEmpty()) {
        error = QStringLiteral("--email is required");
        return false;
    }
    account.settings.smtpHost = parser.value(QStringLiteral("host"));
    account.settings.smtpUseSsl = !parser.isSet(QStringLiteral("starttls"));
    // The connection type sets the default port before --port is considered: 465 with no options,
    // 587 with --starttls, and 2525 with --starttls --port 2525.
    account.settings.smtpPort = account.settings.smtpUseSsl ? 465 : 587;
    if (parser.isSet(QStringLiteral("port"))) {
        bool ok = false;
        account.settings.smtpPort = parser.value(QStringLiteral("port")).toInt(&ok);
        if (!ok) {
            error = QStringLiteral("--port needs a number");
            return false;
        }
    }
    account.trustedCaFile = parser.value(QStringLiteral("ca"));

    std::string line;
    // Read last, so a mistake in the options returns before standard input is touched.
    std::getline(std::cin, line);
    // Drops the CR that input with CR LF line ends leaves behind.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    account.password = QString::fromStdString(line);
    return true;
}

int printSendResult(const MailSendResult &result)
{
    const QJsonObject object{{QStringLiteral("success"), result.success},
                             {QStringLiteral("message"), result.message}};
    QTextStream out(stdout);
    out << QJsonDocument(object).toJson(QJsonDocument::Compact) << "\n";
    return result.success ? 0 : 1;
}
