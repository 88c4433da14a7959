// tavrimail-tool parse-fetch FILE [--folder NAME] [--mailbox NAME]
//
// Reads a saved UID FETCH reply, cuts it into lines the way the IMAP session
// does (bytes as Latin-1, lines ending at LF, CR LF or a lone CR) and prints
// the parsed messages as a JSON array of stored message maps, each followed by
// its htmlBody (which the stored form leaves out).

#include "command_registry.h"

#include "imap/fetch_parsing.h"
#include "imap/reply_lines.h"
#include "storage/stored_message.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <cstdio>

namespace {

QByteArray jsonValue(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.sliced(1, wrapped.size() - 2);
}

// Keys in their stored order; QJsonObject would sort them.
QByteArray messageJson(const MailMessage &message)
{
    StoredMessageMap fields = toMap(message);
    fields.append(StoredField{QStringLiteral("htmlBody"), message.htmlBody});
    QByteArray out = "  {";
    for (qsizetype i = 0; i < fields.size(); ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        out += jsonValue(fields[i].key) + ": " + jsonValue(fields[i].value);
    }
    out += "\n  }";
    return out;
}

int parseFetch(const QStringList &args)
{
    QTextStream err(stderr);
    QString path;
    QString folder = QStringLiteral("Entrada");
    QString mailbox = QStringLiteral("INBOX");
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if ((arg == QLatin1StringView("--folder") || arg == QLatin1StringView("--mailbox")) && i + 1 < args.size()) {
            (arg == QLatin1StringView("--folder") ? folder : mailbox) = args[++i];
        } else if (!arg.startsWith(QLatin1StringView("--")) && path.isEmpty()) {
            path = arg;
        } else {
            err << "parse-fetch: unexpected argument '" << arg << "'\n";
            return 2;
        }
    }
    if (path.isEmpty()) {
        err << "usage: tavrimail-tool parse-fetch FILE [--folder NAME] [--mailbox NAME]\n";
        return 2;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "parse-fetch: cannot read " << path << ": " << file.errorString() << "\n";
        return 1;
    }

    const QList<MailMessage> messages = parseFetchedMessages(imapReplyLinesFromBytes(file.readAll()), folder, mailbox);
    QByteArray out = "[";
    for (qsizetype i = 0; i < messages.size(); ++i)
        out += (i == 0 ? "\n" : ",\n") + messageJson(messages[i]);
    out += messages.isEmpty() ? "]\n" : "\n]\n";
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

const ToolCommandRegistration registration{
    QStringLiteral("parse-fetch"),
    QStringLiteral("parse-fetch FILE [--folder NAME] [--mailbox NAME]   parse a saved UID FETCH reply into messages (JSON)"),
    parseFetch};

} // namespace
