/*
 * Runs one complete IMAP conversation per call and turns the server's replies into a
 * TavriLoginResult. The public login call hands copies of its state to a coroutine, which checks
 * the request, opens the session, awaits the greeting and then goes through login, mailbox choice,
 * selection, fetching and logout in strict sequence. Lower layers report trouble by throwing, and
 * the outer coroutine alone turns exceptions into user messages. Small parsing helpers pick the
 * mailbox name, message count and UIDs out of reply lines, and what they return decides which
 * command is sent next.
 */
#include "imap/imap_authenticator.h"

#include "imap/fetch_parsing.h"
#include "text/ecma_regex.h"

#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>

namespace {

// The session recognises the end of a reply by its tag. Sharing one tag among several commands
// works because each reply is awaited in full before the next command goes out.
const QString loginTag = QStringLiteral("a001");
const QString listTag = QStringLiteral("a002");
const QString mailboxTag = QStringLiteral("a003");  // SELECT, SEARCH and the single-message FETCH
const QString logoutTag = QStringLiteral("a004");

// With both sizes at 20 a page fits into a single chunk, so a search leads to at most one FETCH,
// tagged h1. Raising pageSize alone would split the page over h1, h2 and so on.
constexpr qsizetype pageSize = 20;
constexpr qsizetype fetchChunkSize = 20;

struct ConversationSetup {
    ImapConnectionOptions options;
    TavriImapAuthenticator::Clock now;
    TavriImapAuthenticator::CommandObserver observer;
};

TavriLoginResult failure(const QString &message)
{
    TavriLoginResult result;
    result.success = false;
    result.message = message;
    return result;
}

// The line and the tag are uppercased but status is not, so status must be passed in capitals and
// with its leading space: "a001 ok done" becomes "A001 OK DONE" and matches "A001" plus " OK".
bool lastLineStartsWith(const QStringList &reply, const QString &tag, const char *status)
{
    return !reply.isEmpty() && reply.last().toUpper().startsWith(tag.toUpper() + QLatin1String(status));
}

QString joinedUids(const QList<qint64> &uids)
{
    QStringList texts;
    for (const qint64 uid : uids)
        texts.append(QString::number(uid));
    return texts.join(QLatin1Char(','));
}

// An empty return marks a failure without a message of its own, the stream kind. The caller then
// answers with otherError and logs the error text.
QString messageForSessionFailure(const ImapSessionError &error)
{
    switch (error.kind()) {
    case ImapFailureKind::socket:
        return TavriImapMessages::cannotConnect;
    case ImapFailureKind::tlsHandshake:
        return TavriImapMessages::tlsFailure;
    case ImapFailureKind::timeout:
        return TavriImapMessages::timedOut;
    case ImapFailureKind::stream:
        break;
    }
    return {};
}

void logUnexpectedFailure(const QString &text)
{
    qWarning().noquote() << QStringLiteral("Tavri IMAP login failed: ") + text;
}

// Fetch with the mailbox already selected; messageCount is from SELECT.
QCoro::Task<QList<MailMessage>> fetchMessages(ImapSession &session, const ConversationSetup &setup,
                                             const TavriLoginRequest &request, const QString &mailbox,
                                             qint64 messageCount)
{
    QList<MailMessage> messages;
    // parseExists also gives 0 when the SELECT reply has no EXISTS line, so in that case too
    // neither SEARCH nor FETCH is sent.
    if (messageCount == 0)
        co_return messages;
    const QString folder = request.folderKind == ImapFolderKind::inbox ? FolderNames::inbox : FolderNames::spam;

    // A single message is requested whole and knownUids is not consulted, so one already held can
    // be fetched again. PEEK leaves the message's \Seen flag as it was, here and in the page fetch
    // below.
    if (request.onlyUid) {
        const QStringList reply = co_await session.sendCommand(
            mailboxTag,
            QStringLiteral("UID FETCH %1 (UID INTERNALDATE BODY.PEEK[])").arg(*request.onlyUid));
        co_return parseFetchedMessages(reply, folder, mailbox);
    }

    QString search = QStringLiteral("UID SEARCH ALL");
    if (request.syncPeriodDays) {
        // The cast makes the product 64-bit; in 32 bits it would overflow from 24,856 days on.
        // Thirty days subtract 2,592,000 seconds. SINCE ignores the time of day, so the whole
        // first day is included.
        const QDateTime since = setup.now().addSecs(-qint64(*request.syncPeriodDays) * 86'400);
        search = QStringLiteral("UID SEARCH SINCE ") + TavriImap::imapSearchDate(since);
    }
    const QStringList searchReply = co_await session.sendCommand(mailboxTag, search);
    const QList<qint64> page = nextMissingUidPage(TavriImap::parseSearchUids(searchReply), request.knownUids);

    // Only the first 32,000 octets of each message are requested here, which bounds the reply for
    // a page. A body cut off this way can be had in full through onlyUid.
    for (qsizetype start = 0, chunk = 1; start < page.size(); start += fetchChunkSize, ++chunk) {
        const QStringList reply = co_await session.sendCommand(
            QStringLiteral("h%1").arg(chunk),
            QStringLiteral("UID FETCH %1 (UID INTERNALDATE BODY.PEEK[]<0.32000>)")
                .arg(joinedUids(page.mid(start, fetchChunkSize))));
        messages.append(parseFetchedMessages(reply, folder, mailbox));
    }
    co_return messages;
}

// Everything after the greeting up to the answer; throws what the session throws.
QCoro::Task<TavriLoginResult> converse(ImapSession &session, const ConversationSetup &setup,
                                       const TavriLoginRequest &request, const QString &loginCommand)
{
    const QStringList loginReply = co_await session.sendCommand(loginTag, loginCommand);
    // A refusal and a rejected command both count as wrong credentials. A tagged reply with any
    // status other than these or OK falls through to the unconfirmed message.
    if (lastLineStartsWith(loginReply, loginTag, " NO") || lastLineStartsWith(loginReply, loginTag, " BAD"))
        co_return failure(TavriImapMessages::wrongCredentials);
    if (!lastLineStartsWith(loginReply, loginTag, " OK"))
        co_return failure(TavriImapMessages::unconfirmed);

    // Success is settled by LOGIN, but this result only reaches the caller if the rest completes:
    // an exception from a later command, LOGOUT included, makes runConversation return a failure
    // instead.
    TavriLoginResult result;
    result.success = true;
    result.message = TavriImapMessages::success;
    result.email = request.email;
    result.password = request.password;
    result.settings = request.settings;

    QString mailbox = request.mailboxName.value_or(QStringLiteral("INBOX"));
    if (request.folderKind == ImapFolderKind::spam && !request.mailboxName) {
        const QStringList listReply = co_await session.sendCommand(listTag, QStringLiteral("LIST \"\" \"*\""));
        const std::optional<QString> spamMailbox = findSpamMailbox(listReply);
        // An account without a recognisable spam mailbox is still a successful login, answered
        // with no messages.
        if (!spamMailbox) {
            co_await session.sendCommand(logoutTag, QStringLiteral("LOGOUT"));
            co_return result;
        }
        mailbox = *spamMailbox;
    }

    const QStringList selectReply =
        co_await session.sendCommand(mailboxTag, QStringLiteral("SELECT ") + ImapSession::quoteImap(mailbox));
    const QList<MailMessage> messages =
        co_await fetchMessages(session, setup, request, mailbox, TavriImap::parseExists(selectReply));

    co_await session.sendCommand(logoutTag, QStringLiteral("LOGOUT"));
    result.messages = messages;
    co_return result;
}

// Setup and request are taken by value so that they live in this coroutine's frame across
// suspensions. The inner coroutines may take references because this frame stays alive while it
// awaits them.
QCoro::Task<TavriLoginResult> runConversation(ConversationSetup setup, TavriLoginRequest request)
{
    ImapSession session(setup.options);
    if (setup.observer)
        session.setCommandObserver(setup.observer);
    TavriLoginResult result;
    std::optional<QString> unexpected;
    try {
        const QString host = request.settings.hostForEmail(request.email);
        // Quoted before connecting: text that cannot be quoted fails the
        // conversation before anything reaches the server.
        const QString loginCommand = QStringLiteral("LOGIN ") + ImapSession::quoteImap(request.email)
                                     + QLatin1Char(' ') + ImapSession::quoteImap(request.password);
        // The quoted text is discarded; the call is made for its exception, which ends up as
        // otherError. The name is quoted again for SELECT.
        if (request.mailboxName)
            ImapSession::quoteImap(*request.mailboxName);
        // Checked before the narrowing to quint16, which would wrap 70000 to 4464 and connect to a
        // different port. The socket kind makes the user see cannotConnect.
        const int port = request.settings.incomingPort;
        if (port < 1 || port > 65535)
            throw ImapSessionError(ImapFailureKind::socket, QStringLiteral("port %1 out of range").arg(port));

        co_await session.open(host, quint16(port));
        co_await session.waitForGreeting();
        result = co_await converse(session, setup, request, loginCommand);
    } catch (const EmailFormatError &) {
        result = failure(TavriImapMessages::invalidEmail);
    } catch (const ImapSessionError &error) {
        const QString message = messageForSessionFailure(error);
        if (message.isEmpty())
            unexpected = QString::fromStdString(error.what());
        result = failure(message.isEmpty() ? TavriImapMessages::otherError : message);
    } catch (const std::exception &error) {
        unexpected = QString::fromStdString(error.what());
        result = failure(TavriImapMessages::otherError);
    } catch (...) {
        unexpected = QStringLiteral("unknown error");
        result = failure(TavriImapMessages::otherError);
    }
    // Reached on success and failure alike, since every exception is caught above. It drops the
    // connection even if LOGOUT was never sent.
    session.teardown();
    if (unexpected)
        logUnexpectedFailure(*unexpected);
    co_return result;
}

} // namespace

TavriLoginRequest loginRequestForUid(const QString &email, const QString &mailbox, const QString &password,
                                     const TavriAccountSettings &settings, qint64 uid)
{
    TavriLoginRequest request;
    request.email = email;
    request.password = password;
    request.settings = settings;
    request.folderKind =
        mailbox.toUpper() == QLatin1String("INBOX") ? ImapFolderKind::inbox : ImapFolderKind::spam;
    // Naming the mailbox makes converse skip LIST even for the spam kind, and onlyUid makes
    // fetchMessages skip SEARCH.
    request.mailboxName = mailbox;
    request.onlyUid = uid;
    return request;
}

TavriImapAuthenticator::TavriImapAuthenticator(ImapConnectionOptions options, Clock now)
    : m_options(std::move(options)), m_now(std::move(now))
{
}

// Not a coroutine itself: the members are copied during the call, so the running conversation
// keeps no pointer to this object.
QCoro::Task<TavriLoginResult> TavriImapAuthenticator::login(TavriLoginRequest request)
{
    return runConversation(ConversationSetup{m_options, m_now, m_observer}, std::move(request));
}

std::optional<QString> findSpamMailbox(const QStringList &listReply)
{
    // The separator is part of each ending, so "INBOX.Spam" matches but "nospam" does not. A bare
    // "spam" or "junk" is compared separately below.
    static const QStringList nameEndings = {QStringLiteral(".spam"), QStringLiteral("/spam"),
                                            QStringLiteral(".junk"), QStringLiteral("/junk")};
    std::optional<QString> byName;
    for (const QString &line : listReply) {
        if (!line.startsWith(QLatin1String("* LIST")))
            continue;
        const std::optional<QString> name = TavriImap::mailboxNameFromListLine(line);
        if (!name)
            continue;
        // The flag wins at once, even over a name match from an earlier line: after "INBOX.Spam",
        // a mailbox "Lixo" flagged \Junk is still the one returned. Name matches therefore wait in
        // byName until all lines are read.
        if (line.toUpper().contains(QLatin1String("\\JUNK")))
            return name;
        const QString lower = name->toLower();
        const bool looksLikeSpam = lower == QLatin1String("spam") || lower == QLatin1String("junk")
                                   || std::any_of(nameEndings.begin(), nameEndings.end(),
                                                  [&](const QString &ending) { return lower.endsWith(ending); });
        if (looksLikeSpam && !byName)
            byName = name;
    }
    return byName;
}

QList<qint64> nextMissingUidPage(const QList<qint64> &uids, const QSet<qint64> &knownUids)
{
    QList<qint64> missing;
    for (const qint64 uid : uids)
        if (uid >= 1 && !knownUids.contains(uid))
            missing.append(uid);
    std::sort(missing.begin(), missing.end());
    // The list is ascending, so the tail holds the highest UIDs. With 1 to 45 missing, sliced(25)
    // leaves 26 to 45; once those are known, the next call gives 6 to 25, so repeated calls work
    // backwards through the mailbox.
    if (missing.size() > pageSize)
        missing = missing.sliced(missing.size() - pageSize);
    return missing;
}

namespace TavriImap {

std::optional<QString> mailboxNameFromListLine(const QString &line)
{
    // Matches one token at the very end of the line, either a quoted string, in which a backslash
    // takes the next character with it, or an unquoted run. A line ending in "/" "My Box" thus
    // gives My Box, not the delimiter.
    static const QRegularExpression lastToken(QStringLiteral("(\"(?:[^\"\\\\]|\\\\") + QLatin1String(EcmaRegex::anyButLineEnd)
                                              + QStringLiteral(")*\"|") + EcmaRegex::nonSpace + QStringLiteral("+)")
                                              + EcmaRegex::space + QStringLiteral("*\\z"));
    const QRegularExpressionMatch match = lastToken.match(line);
    if (!match.hasMatch() || match.captured(1).isEmpty())
        return std::nullopt;
    QString token = match.captured(1);
    // The size test matters for a lone quote character, which is both first and last and would
    // give a negative length. The replacements undo the escaping that quoteImap applies.
    if (token.size() >= 2 && token.startsWith(QLatin1Char('"')) && token.endsWith(QLatin1Char('"'))) {
        token = token.sliced(1, token.size() - 2);
        token.replace(QLatin1String("\\\""), QLatin1String("\""));
        token.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    }
    return token;
}

qint64 parseExists(const QStringList &reply)
{
    static const QRegularExpression exists(QStringLiteral("^\\* (\\d+) EXISTS"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The first matching line decides: "* 172 EXISTS" gives 172.
    for (const QString &line : reply) {
        const QRegularExpressionMatch match = exists.match(line);
        if (match.hasMatch())
            return match.captured(1).toLongLong();
    }
    return 0;
}

QList<qint64> parseSearchUids(const QStringList &reply)
{
    static const QRegularExpression search(QStringLiteral("^\\* SEARCH") + EcmaRegex::space + QStringLiteral("*(")
                                               + QLatin1String(EcmaRegex::anyButLineEnd) + QStringLiteral("*)\\z"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(EcmaRegex::space + QStringLiteral("+"));
    // Only the first SEARCH line is used. "* SEARCH 4 9 17" gives 4, 9, 17, and a bare "* SEARCH"
    // gives an empty list. Pieces that are not numbers, or do not fit 64 bits, are dropped.
    for (const QString &line : reply) {
        const QRegularExpressionMatch match = search.match(line);
        if (!match.hasMatch())
            continue;
        QList<qint64> uids;
        for (const QString &piece : match.captured(1).split(blanks, Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 uid = piece.toLongLong(&ok, 10);
            if (ok)
                uids.append(uid);
        }
        return uids;
    }
    return {};
}

QString imapSearchDate(const QDateTime &moment)
{
    // IMAP dates need English month names whatever the user's locale, hence the fixed table. QDate
    // counts months from 1, so March, month 3, is entry 2; the moment passed in must be valid, as
    // an invalid date has month 0.
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = moment.toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.day())
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

} // namespace TavriImap
