#include "smtp_conversation.h"

#include "sending/smtp_conversation_observer.h"

#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace {

struct EasyHandleDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Everything the callbacks of one attempt share.
struct AttemptState {
    SmtpConversationObserver observer;
    std::optional<OutgoingMessageReader> reader;
    bool stoppedUnauthenticated = false;
    bool attachmentUnreadable = false;
};

// libcurl shows the protocol lines only to a debug callback, and calls it only
// in verbose mode. This callback is the sole consumer: nothing is printed, the
// client's lines are reduced to their verb and the data stream is ignored.
int observeProtocol(CURL *, curl_infotype type, char *data, size_t size, void *userData)
{
    auto *state = static_cast<AttemptState *>(userData);
    if (type == CURLINFO_HEADER_IN)
        state->observer.replyReceived(QByteArrayView(data, qsizetype(size)));
    else if (type == CURLINFO_HEADER_OUT)
        state->observer.commandSent(QByteArrayView(data, qsizetype(size)));
    return 0;
}

size_t readMessage(char *buffer, size_t size, size_t count, void *userData)
{
    auto *state = static_cast<AttemptState *>(userData);
    // libcurl skips AUTH when the server offers none; never hand such a server
    // a message as if the account had been verified.
    if (!state->observer.authenticated()) {
        state->stoppedUnauthenticated = true;
        return CURL_READFUNC_ABORT;
    }
    const qint64 got = state->reader->read(buffer, qint64(size * count));
    if (got < 0) {
        state->attachmentUnreadable = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(got);
}

QByteArray serverUrl(const SmtpServerDescription &server)
{
    QUrl url;
    url.setScheme(server.implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(server.host);
    url.setPort(server.port);
    return url.toString(QUrl::FullyEncoded).toUtf8();
}

long wholeSecondsAtLeastOne(std::chrono::milliseconds duration)
{
    const auto seconds = (duration.count() + 999) / 1000;
    return seconds < 1 ? 1 : long(seconds);
}

// Options shared by the check and the delivery.
void configure(CURL *curl, const SmtpConversationSettings &settings, AttemptState &state,
               const QByteArray &url, const QByteArray &username, const QByteArray &password,
               const QByteArray &caFile, const char *loginOptions)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // No proxy from the environment: the account's server is the peer.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);

    // TLS is mandatory and the peer is always verified.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());

    curl_easy_setopt(curl, CURLOPT_USERNAME, username.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, loginOptions);

    const long seconds = wholeSecondsAtLeastOne(settings.timeout);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(settings.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
    // A transfer that stalls completely counts as a reply that never came.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);

    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, observeProtocol);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &state);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
}

SmtpConversationReport reportOf(CURL *curl, CURLcode code, const SmtpConversationSettings &settings,
                                const AttemptState &state)
{
    SmtpConversationReport report;
    report.code = code;
    report.greeted = state.observer.greeted();
    report.lastReplyCode = state.observer.lastReplyCode();
    report.authenticated = state.observer.authenticated();
    report.stoppedUnauthenticated = state.stoppedUnauthenticated;
    report.attachmentUnreadable = state.attachmentUnreadable;
    curl_off_t connectedAfter = 0;
    curl_easy_getinfo(curl, settings.server.implicitTls ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T,
                      &connectedAfter);
    report.connectionMade = report.greeted || connectedAfter > 0;
    return report;
}

struct AttemptOutcome {
    SmtpConversationReport report;
    bool retryWithPlain = false;
};

// One connection. `message` is null for a credential check.
AttemptOutcome attempt(const SmtpConversationSettings &settings, const OutgoingMimeMessage *message,
                       const char *loginOptions)
{
    initializeSmtpClient();
    // Declared before the handle: cleanup still talks to the server (QUIT)
    // and reports to the observer, and the recipient list must outlive it.
    AttemptState state;
    Slist recipients;
    EasyHandle curl(curl_easy_init());
    if (!curl)
        return {SmtpConversationReport{CURLE_FAILED_INIT}, false};

    const QByteArray url = serverUrl(settings.server);
    const QByteArray username = settings.server.username.toUtf8();
    const QByteArray password = settings.server.password.toUtf8();
    const QByteArray caFile = settings.trustedCaFile.toLocal8Bit();
    configure(curl.get(), settings, state, url, username, password, caFile, loginOptions);

    QByteArray from;
    if (message) {
        from = '<' + message->envelopeFrom.toUtf8() + '>';
        curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, from.constData());
        for (const QString &recipient : message->envelopeRecipients) {
            const QByteArray entry = '<' + recipient.toUtf8() + '>';
            curl_slist *grown = curl_slist_append(recipients.get(), entry.constData());
            if (!grown)
                return {SmtpConversationReport{CURLE_OUT_OF_MEMORY}, false};
            recipients.release();
            recipients.reset(grown);
        }
        curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients.get());
        state.reader.emplace(*message);
        curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, readMessage);
        curl_easy_setopt(curl.get(), CURLOPT_READDATA, &state);
    } else {
        // Stops after greeting, TLS and authentication; cleanup says QUIT.
        curl_easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L);
    }

    const CURLcode code = curl_easy_perform(curl.get());
    if (!message && code == CURLE_OK && !state.observer.authenticated())
        state.stoppedUnauthenticated = true;

    AttemptOutcome outcome;
    outcome.report = reportOf(curl.get(), code, settings, state);
    // libcurl prefers PLAIN over LOGIN when both are allowed; LOGIN is asked for
    // first, and PLAIN only when the server offered PLAIN but not LOGIN, in which
    // case libcurl stopped before sending any credentials.
    outcome.retryWithPlain = code == CURLE_LOGIN_DENIED && !state.observer.authenticationStarted() &&
                             !state.observer.offersLogin() && state.observer.offersPlain();
    return outcome;
}

SmtpConversationReport run(const SmtpConversationSettings &settings, const OutgoingMimeMessage *message)
{
    AttemptOutcome outcome = attempt(settings, message, "AUTH=LOGIN");
    if (outcome.retryWithPlain)
        outcome = attempt(settings, message, "AUTH=PLAIN");
    return outcome.report;
}

} // namespace

void initializeSmtpClient()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

SmtpConversationReport runSmtpCredentialCheck(const SmtpConversationSettings &settings)
{
    return run(settings, nullptr);
}

SmtpConversationReport runSmtpDelivery(const SmtpConversationSettings &settings, const OutgoingMimeMessage &message)
{
    return run(settings, &message);
}
