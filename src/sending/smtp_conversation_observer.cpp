/*
 * Rebuilds the state of an SMTP session from the lines libcurl shows its debug callback. Each
 * client command sets the last command, and the replies that follow are interpreted against it, so
 * both kinds of line must arrive in the order they crossed the connection. An AUTH command opens
 * an exchange that only a final reply other than 334 closes.
 */
#include "smtp_conversation_observer.h"

#include <QByteArray>
#include <QList>

namespace {

QByteArrayView firstWord(QByteArrayView line)
{
    qsizetype end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\r' && line[end] != '\n')
        ++end;
    return line.first(end);
}

bool sameWord(QByteArrayView word, const char *expected)
{
    return word.compare(QByteArrayView(expected), Qt::CaseInsensitive) == 0;
}

} // namespace

void SmtpConversationObserver::commandSent(QByteArrayView line)
{
    // During an AUTH exchange the client's lines are credentials, not commands.
    if (authInProgress_)
        return;
    const QByteArrayView verb = firstWord(line);
    if (sameWord(verb, "EHLO") || sameWord(verb, "HELO")) {
        lastCommand_ = Command::hello;
        // A new greeting replaces whatever the server offered before STARTTLS.
        offersLogin_ = false;
        offersPlain_ = false;
    } else if (sameWord(verb, "AUTH")) {
        lastCommand_ = Command::auth;
        authStarted_ = true;
        // From here client lines are ignored until replyLine sees the outcome, so a credential
        // line cannot be mistaken for a command.
        authInProgress_ = true;
    } else if (sameWord(verb, "QUIT")) {
        lastCommand_ = Command::quit;
    } else {
        lastCommand_ = Command::other;
    }
}

void SmtpConversationObserver::replyReceived(QByteArrayView lines)
{
    qsizetype start = 0;
    while (start < lines.size()) {
        qsizetype end = lines.indexOf('\n', start);
        // A last line without a line feed still counts as a line.
        if (end < 0)
            end = lines.size();
        const QByteArrayView line = lines.sliced(start, end - start);
        if (!line.trimmed().isEmpty())
            replyLine(line);
        start = end + 1;
    }
}

void SmtpConversationObserver::replyLine(QByteArrayView line)
{
    if (line.size() < 3)
        return;
    bool ok = false;
    const int code = QByteArray(line.first(3).data(), 3).toInt(&ok);
    if (!ok)
        return;
    // A hyphen after the code announces more lines: "250-SIZE" continues the reply, "250 HELP" or
    // a bare "250" ends it.
    const bool finalLine = line.size() == 3 || line[3] != '-';
    // A reply that comes before any command can only be the server's greeting.
    if (lastCommand_ == Command::none) {
        lastCommand_ = Command::greeting;
        greeted_ = true;
    }

    if (lastCommand_ == Command::hello && code / 100 == 2 && line.size() > 4) {
        // Turning "=" into a blank accepts the older spelling too: "250-AUTH=LOGIN PLAIN" becomes
        // AUTH, LOGIN, PLAIN. Results accumulate, as a server may send both spellings on separate
        // lines.
        const QList<QByteArray> words = QByteArray(line.sliced(4).data(), line.size() - 4)
                                            .trimmed()
                                            .toUpper()
                                            .replace('=', ' ')
                                            .split(' ');
        if (!words.isEmpty() && words.first() == "AUTH") {
            offersLogin_ = offersLogin_ || words.contains("LOGIN");
            offersPlain_ = offersPlain_ || words.contains("PLAIN");
        }
    }

    if (!finalLine || lastCommand_ == Command::quit)
        return;
    lastReplyCode_ = code;
    // 334 asks for the next credential step and keeps the exchange open. 235 ends it as
    // authenticated (235 / 100 is 2), 535 as refused.
    if (authInProgress_ && code != 334) {
        authInProgress_ = false;
        authenticated_ = code / 100 == 2;
    }
}
