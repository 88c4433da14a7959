/*
 * Holds one IMAP conversation that notices growth of the inbox and tells the caller through
 * callbacks. run() owns the session from opening to teardown and turns exceptions into an outcome,
 * while converse() sends the commands in their fixed order and then repeats IDLE rounds. The
 * message count lives through all rounds, so growth is measured against the last known state.
 * interrupt() sets a flag that both coroutines read, and that flag decides the final outcome.
 */
#include "imap/inbox_watch.h"

#include "imap/imap_authenticator.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <algorithm>

namespace {

// These tags differ from each other and from the "i1", "i2" tags of the IDLE rounds, so a
// completion line can be matched to its own command.
const QString loginTag = QStringLiteral("w001");
const QString capabilityTag = QStringLiteral("w002");
const QString examineTag = QStringLiteral("w003");
const QString logoutTag = QStringLiteral("w004");

// Looks only at the last line, where the tagged completion stands. Line and tag are upper-cased
// but `status` is not, so it must be given in capitals with its leading space. An empty reply
// matches no status.
bool completedWith(const ImapReply &reply, const QString &tag, const char *status)
{
    return !reply.lines.isEmpty() && reply.lines.last().toUpper().startsWith(tag.toUpper() + QLatin1String(status));
}

InboxWatchOutcome ended(InboxWatchEnd end, QString detail = {})
{
    return {end, std::move(detail)};
}

// The message count an untagged line reports, applied to `count`.
void applyCountChange(const QString &line, qint64 &count, bool &grew)
{
    static const QRegularExpression change(QStringLiteral("^\\* (\\d+) (EXISTS|EXPUNGE)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = change.match(line);
    if (!match.hasMatch())
        return;
    // The number in an EXPUNGE line is the position of the removed message, not a total, so each
    // such line takes one off the count.
    if (match.captured(2).compare(QLatin1String("EXPUNGE"), Qt::CaseInsensitive) == 0) {
        count = std::max<qint64>(0, count - 1);
        return;
    }
    const qint64 exists = match.captured(1).toLongLong();
    // Compared before the count is overwritten. From 5 messages, "* 2 EXPUNGE" gives 4, and a
    // following "* 5 EXISTS" is then seen as growth; without the decrement it would look
    // unchanged.
    if (exists > count)
        grew = true;
    count = exists;
}

} // namespace

namespace TavriImap {

bool capabilitiesOfferIdle(const QStringList &reply)
{
    // IDLE must stand as a whole word: "XIDLE" does not match, while "IDLE]" at the end of a
    // response code does.
    static const QRegularExpression idle(QStringLiteral("(^|\\s)IDLE(\\s|\\]|$)"), QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : reply) {
        // Capabilities come either as an untagged line or inside a status line, as in "* OK
        // [CAPABILITY IMAP4rev1 IDLE] done".
        const bool listing = line.startsWith(QLatin1String("* CAPABILITY "), Qt::CaseInsensitive)
                             || line.contains(QLatin1String("[CAPABILITY "), Qt::CaseInsensitive);
        if (listing && idle.match(line).hasMatch())
            return true;
    }
    return false;
}

} // namespace TavriImap

ImapInboxWatch::ImapInboxWatch(ImapConnectionOptions options, InboxWatchLimits limits)
    : m_session(std::move(options)), m_limits(limits)
{
}

void ImapInboxWatch::setCommandObserver(std::function<void(const QString &, const QString &)> observer)
{
    m_session.setCommandObserver(std::move(observer));
}

void ImapInboxWatch::interrupt()
{
    // The conversation may end inside this call and let go of the watch.
    const std::shared_ptr<ImapInboxWatch> keep = shared_from_this();
    // Set before the session is interrupted, because run() may resume inside that call and reads
    // the flag to choose its outcome.
    m_interrupted = true;
    m_session.interrupt();
}

QCoro::Task<InboxWatchOutcome> ImapInboxWatch::run(InboxWatchRequest request, InboxWatchEvents events)
{
    // Held in the coroutine frame, this keeps the object alive across every suspension even if the
    // owner drops its pointer.
    const std::shared_ptr<ImapInboxWatch> keep = shared_from_this();
    if (m_started)
        co_return ended(InboxWatchEnd::failed, QStringLiteral("a watch runs once"));
    m_started = true;

    InboxWatchOutcome outcome;
    try {
        const QString host = request.settings.hostForEmail(request.email);
        const int port = request.settings.incomingPort;
        // Checked before the cast to quint16, which would wrap: 66529 would become 993. The throw
        // is caught below and ends as `failed`.
        if (port < 1 || port > 65535)
            throw ImapSessionError(ImapFailureKind::socket, QStringLiteral("port %1 out of range").arg(port));
        // An interruption that came before run() means no connection is opened at all.
        if (!m_interrupted) {
            co_await m_session.open(host, quint16(port));
            co_await m_session.waitForGreeting();
            outcome = co_await converse(request, events);
        }
    } catch (const std::exception &error) {
        outcome = ended(InboxWatchEnd::failed, QString::fromStdString(error.what()));
    }
    m_session.teardown();
    // An interruption wins over any result or exception, so errors it causes in the session are
    // not reported as failures.
    if (m_interrupted)
        outcome = ended(InboxWatchEnd::interrupted);
    co_return outcome;
}

QCoro::Task<InboxWatchOutcome> ImapInboxWatch::converse(const InboxWatchRequest &request,
                                                        const InboxWatchEvents &events)
{
    const QString login = QStringLiteral("LOGIN ") + ImapSession::quoteImap(request.email) + QLatin1Char(' ')
                          + ImapSession::quoteImap(request.password);
    const ImapReply loginReply = co_await m_session.sendCommand(loginTag, login);
    // Only a tagged NO or BAD counts as refused credentials. A reply without a tagged completion
    // falls through to `failed`, so a broken exchange is not taken for a wrong password.
    if (completedWith(loginReply, loginTag, " NO") || completedWith(loginReply, loginTag, " BAD"))
        co_return ended(InboxWatchEnd::authFailed, QStringLiteral("LOGIN refused"));
    if (!completedWith(loginReply, loginTag, " OK"))
        co_return ended(InboxWatchEnd::failed, QStringLiteral("LOGIN not confirmed"));

    // Asked after LOGIN, since a server may list other capabilities once the user is
    // authenticated.
    const ImapReply capabilities = co_await m_session.sendCommand(capabilityTag, QStringLiteral("CAPABILITY"));
    if (!TavriImap::capabilitiesOfferIdle(capabilities.lines)) {
        co_await m_session.sendCommand(logoutTag, QStringLiteral("LOGOUT"));
        co_return ended(InboxWatchEnd::noIdle);
    }

    const ImapReply examined = co_await m_session.sendCommand(examineTag, QStringLiteral("EXAMINE \"INBOX\""));
    if (!completedWith(examined, examineTag, " OK"))
        co_return ended(InboxWatchEnd::failed, QStringLiteral("EXAMINE INBOX refused"));
    // The starting point for growth: messages already in the inbox do not raise newMail.
    qint64 count = TavriImap::parseExists(examined.lines);

    const ImapReplyBound bound{m_limits.maxLiteralOctets, std::numeric_limits<qint64>::max()};
    bool announced = false;
    for (qint64 round = 1; !m_interrupted; ++round) {
        const QString tag = QStringLiteral("i%1").arg(round);
        // A returned reply means the server refused to continue; an empty optional means IDLE is
        // running and waits for DONE.
        const std::optional<ImapReply> refusal = co_await m_session.startContinuedCommand(tag, QStringLiteral("IDLE"), bound);
        if (refusal)
            co_return ended(InboxWatchEnd::failed, QStringLiteral("IDLE refused"));
        if (!announced) {
            announced = true;
            if (events.watching)
                events.watching();
        }

        const QDeadlineTimer renewal(m_limits.idleRenewal.count());
        qsizetype linesThisIdle = 0;
        while (!renewal.hasExpired()) {
            // The timer can run out between the loop test and this line, so the wait is kept at 1
            // ms or more.
            const auto left = std::chrono::milliseconds(std::max<qint64>(1, renewal.remainingTime()));
            const QStringList lines = co_await m_session.takeUntaggedLines(left);
            linesThisIdle += lines.size();
            if (linesThisIdle > m_limits.maxLinesPerIdle)
                co_return ended(InboxWatchEnd::failed,
                                QStringLiteral("more than %1 untagged lines in one IDLE").arg(m_limits.maxLinesPerIdle));
            // One flag for the whole batch: several EXISTS lines taken together raise newMail
            // once, after the count is up to date.
            bool grew = false;
            for (const QString &line : lines)
                applyCountChange(line, count, grew);
            if (grew && events.newMail)
                events.newMail();
        }
        // DONE has no tag of its own; the server completes the IDLE command, so the reply is
        // checked against this round's tag.
        const ImapReply done = co_await m_session.finishContinuedCommand(QStringLiteral("DONE"));
        if (!completedWith(done, tag, " OK"))
            co_return ended(InboxWatchEnd::failed, QStringLiteral("IDLE not ended with OK"));
    }
    co_return ended(InboxWatchEnd::interrupted);
}
