#pragma once

// Options shared by `tavrimail-tool send` and `tavrimail-tool check-smtp`.

#include "records/mail_records.h"

#include <QCommandLineParser>
#include <QString>

struct SmtpToolAccount {
    QString email;
    QString password;
    TavriAccountSettings settings;
    QString trustedCaFile;
};

// Adds --email, --host, --port, --starttls and --ca to the parser.
void addSmtpAccountOptions(QCommandLineParser &parser);

// Reads those options; the password is the first line of standard input.
// Answers false with a reason on bad usage.
bool readSmtpAccount(const QCommandLineParser &parser, SmtpToolAccount &account, QString &error);

// Prints {"success":...,"message":...} on standard output; the exit status.
int printSendResult(const MailSendResult &result);
