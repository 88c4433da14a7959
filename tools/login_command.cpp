// tavrimail-tool login --email ADDRESS [--host H] [--port P] [--ca FILE]
//                      [--spam | --mailbox NAME] [--days N | --all]
//                      [--known UID,UID,...] [--uid N]
//
// Runs one IMAP conversation exactly as the application does and prints its
// result as JSON: success, message, email, settings and the fetched messages
// in their stored form. The password is read from standard input (one line),
// never from the command line, and never printed.

#include "command_registry.h"

#include "imap/imap_authenticator.h"
#include "storage/stored_message.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

const char *const usage =
    "usage: tavrimail-tool login --email ADDRESS [--host H] [--port P] [--ca FILE] "
    "[--spam | --mailbox NAME] [--days N | --all] [--known UID,UID,...] [--uid N]\n"
    "       the password is read from standard input";

// What the command line yields. The password in the request is still empty at this point; runLogin
// fills it in afterwards.
struct LoginOptions {
    TavriLoginRequest request;
    QList<QSslCertificate> extraTrustedCas;
};

// Parses the arguments; on a mistake writes why and answers nothing.
std::optional<LoginOptions> parseArguments(const QStringList &args, QTextStream &err)
{
    LoginOptions options;
    TavriLoginRequest &request = options.request;
    // Seven days is the default. --days replaces the number, and --all empties the optional
    // instead of storing a special value.
    request.syncPeriodDays = 7;
    bool spam = false;
    bool periodGiven = false;
    // Writes the reason and the usage text and yields the empty optional, so each check can report
    // and leave in one return statement. runLogin turns that into exit status 2.
    auto fail = [&](const QString &why) -> std::optional<LoginOptions> {
        err << "login: " << why << "\n" << usage << "\n";
        return std::nullopt;
    };

    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Moves the shared loop index onto the value, so the for loop does not later read it as an
        // option. With "--port 993" at indexes 3 and 4, i becomes 4 and the next round starts at
        // 5. The reference arg was bound before the move and still names the option.
        auto takeValue = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        // Options without a value have to be handled before takeValue runs, or they would swallow
        // the argument after them.
        if (arg == QLatin1String("--spam")) {
            spam = true;
            continue;
        }
        if (arg == QLatin1String("--all")) {
            if (periodGiven)
                return fail(QStringLiteral("--days and --all exclude each other"));
            periodGiven = true;
            request.syncPeriodDays.reset();
            continue;
        }
        // An unknown option in last place ends here for want of a value; one with something after
        // it takes that as its value and is refused by the final else branch.
        const std::optional<QString> value = takeValue();
        if (!value)
            return fail(QStringLiteral("'%1' needs a value or is unknown").arg(arg));
        // Starts true so that text options pass the number check after the chain; only the numeric
        // conversions can clear it.
        bool ok = true;
        if (arg == QLatin1String("--email")) {
            request.email = *value;
        } else if (arg == QLatin1String("--host")) {
            request.settings.incomingHost = *value;
        } else if (arg == QLatin1String("--port")) {
            request.settings.incomingPort = value->toInt(&ok);
        } else if (arg == QLatin1String("--ca")) {
            options.extraTrustedCas = QSslCertificate::fromPath(*value, QSsl::Pem);
            if (options.extraTrustedCas.isEmpty())
                return fail(QStringLiteral("no PEM certificate in %1").arg(*value));
        } else if (arg == QLatin1String("--mailbox")) {
            request.mailboxName = *value;
        } else if (arg == QLatin1String("--days")) {
            if (periodGiven)
                return fail(QStringLiteral("--days and --all exclude each other"));
            periodGiven = true;
            request.syncPeriodDays = value->toInt(&ok);
        } else if (arg == QLatin1String("--known")) {
            for (const QString &uid : value->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                request.knownUids.insert(uid.trimmed().toLongLong(&ok));
                // Stops at the first bad entry because the next conversion would overwrite ok. In
                // "12,x,15" the x clears it, and going on to 15 would set it again and hide the
                // mistake. Empty parts are skipped and blanks trimmed, so "12, ,15" fails on its
                // blank entry while "12,,15" passes.
                if (!ok)
                    break;
            }
        } else if (arg == QLatin1String("--uid")) {
            request.onlyUid = value->toLongLong(&ok);
        } else {
            return fail(QStringLiteral("unknown option '%1'").arg(arg));
        }
        if (!ok)
            return fail(QStringLiteral("'%1' is not a number for %2").arg(*value, arg));
    }

    // Checks that involve several options wait until the loop is over, so the order of the
    // arguments does not matter.
    if (request.email.isEmpty())
        return fail(QStringLiteral("--email is required"));
    if (spam && request.mailboxName)
        return fail(QStringLiteral("--spam and --mailbox exclude each other"));
    if (spam)
        request.folderKind = ImapFolderKind::spam;
    // Replaces the whole request. Only the address, mailbox, password, settings and UID are handed
    // over, with INBOX standing in when no mailbox was named; the sync period and the known UIDs
    // are not passed on.
    if (request.onlyUid) {
        // The same request the reader makes for one whole message.
        request = loginRequestForUid(request.email, request.mailboxName.value_or(QStringLiteral("INBOX")),
                                     request.password, request.settings, *request.onlyUid);
    } else if (request.mailboxName) {
        // The comparison ignores case, so "inbox" and "Inbox" both select the inbox kind, while a
        // name such as "Archive" gets the spam kind. The mailbox name itself stays as typed.
        request.folderKind = request.mailboxName->toUpper() == QLatin1String("INBOX") ? ImapFolderKind::inbox
                                                                                       : ImapFolderKind::spam;
    }
    return options;
}

// One line from standard input, without echo when it is a terminal.
QString readPassword()
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        // Clears only the ECHO bit in a copy; the saved settings stay untouched for restoring
        // after the read. Line editing is still in force, so the terminal hands over the password
        // when Enter is pressed.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        // The prompt goes to stderr so that stdout carries nothing but the JSON.
        std::fputs("Senha: ", stderr);
    }
    std::string line;
    // At end of input the line stays empty, and so does the password; that is not reported here.
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the cursor has to be moved to a new line by
        // hand.
        std::fputs("\n", stderr);
    }
    // getline removes only the LF; input with CR LF line ends would otherwise leave a CR as the
    // last character of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// QJsonDocument holds only an array or an object at the top, so a single value is wrapped in an
// array and the brackets are cut off again: true becomes [true], 6 bytes, and the 4 bytes from
// offset 1 are kept. Quoting and escaping are thus left to Qt.
QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.sliced(1, wrapped.size() - 2);
}

// One message in its stored form, keys in their stored order (QJsonObject
// would sort them).
QByteArray storedJson(const MailMessage &message)
{
    const StoredMessageMap fields = toMap(message);
    QByteArray out = "{";
    for (qsizetype i = 0; i < fields.size(); ++i)
        out += (i ? ", " : "") + jsonText(fields[i].key) + ": " + jsonText(fields[i].value);
    return out + "}";
}

// Puts the outer object together by hand to keep its keys in a fixed order, and uses jsonText for
// each value so that strings are still escaped. An absent email is written as null.
QByteArray resultJson(const TavriLoginResult &result)
{
    // Serves only as a lookup table by name; the order of output comes from the keys array below.
    const QJsonObject settings{
        {QStringLiteral("incomingHost"), result.settings.incomingHost},
        {QStringLiteral("incomingPort"), result.settings.incomingPort},
        {QStringLiteral("smtpHost"), result.settings.smtpHost},
        {QStringLiteral("smtpPort"), result.settings.smtpPort},
        {QStringLiteral("smtpUseSsl"), result.settings.smtpUseSsl},
    };
    QByteArray out = "{\n";
    out += "  \"success\": " + jsonText(result.success) + ",\n";
    out += "  \"message\": " + jsonText(result.message) + ",\n";
    out += "  \"email\": " + (result.email ? jsonText(*result.email) : QByteArray("null")) + ",\n";
    // Key order of the stored settings record.
    out += "  \"settings\": {";
    const char *const keys[] = {"incomingHost", "incomingPort", "smtpHost", "smtpPort", "smtpUseSsl"};
    // The bound must match the length of keys, and each key must also exist in the settings
    // object, so a new setting has to be added in all three places.
    for (int k = 0; k < 5; ++k)
        out += QByteArray(k ? ", " : "") + jsonText(QString::fromLatin1(keys[k])) + ": "
               + jsonText(settings.value(QLatin1String(keys[k])));
    out += "},\n  \"messages\": [";
    for (qsizetype i = 0; i < result.messages.size(); ++i)
        out += (i ? ",\n    " : "\n    ") + storedJson(result.messages[i]);
    // With no messages the bracket closes at once, giving "messages": []; otherwise it goes on a
    // line of its own after the last message.
    out += result.messages.isEmpty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

int runLogin(const QStringList &args)
{
    QTextStream err(stderr);
    // Arguments are checked before the password is read, so a usage mistake ends the command
    // without prompting.
    std::optional<LoginOptions> options = parseArguments(args, err);
    if (!options)
        return 2;
    // Has to come after parsing, because --uid rebuilds the request there.
    options->request.password = readPassword();

    ImapConnectionOptions connection;
    connection.extraTrustedCas = options->extraTrustedCas;
    TavriImapAuthenticator authenticator(connection);
    // Runs an event loop until the login task ends, which relies on the QCoreApplication created
    // in main.
    const TavriLoginResult result = QCoro::waitFor(authenticator.login(options->request));

    const QByteArray out = resultJson(result);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return result.success ? 0 : 1;
}

// Constructed during static initialization, which puts the command in the table before main looks
// it up.
const ToolCommandRegistration registration{
    QStringLiteral("login"),
    QStringLiteral("login --email ADDRESS [--host H] [--port P] [--ca FILE] [--spam | --mailbox NAME] "
                   "[--days N | --all] [--known UID,...] [--uid N]   one IMAP conversation, result as JSON "
                   "(password on stdin)"),
    runLogin};

} // namespace
