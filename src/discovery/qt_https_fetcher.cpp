/*
 * Downloads one file into memory with a fresh QNetworkAccessManager per call. requestFor sets up
 * the TLS, redirect and cache rules; fetch then collects the body through readSome, which runs on
 * the reply's signals and once more at the end, and waits for finished or the limit. The body is
 * returned only after size, error, status and final scheme have been checked.
 */
#include "discovery/qt_https_fetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <memory>

namespace {

constexpr int maxRedirects = 3;

// The coroutine resumes inside the reply's own signals: the manager and its
// replies are let go from the event loop, never in the middle of an emission.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

QNetworkRequest requestFor(const QUrl &url, const HttpsFetchOptions &options)
{
    QUrl target = url;
    // The search uses the lower-case host, so the keys of addressOverrides must be lower case to
    // match.
    const auto override = options.addressOverrides.constFind(url.host().toLower());
    if (override != options.addressOverrides.constEnd()) {
        target.setHost(override->first.toString());
        target.setPort(override->second);
    }
    QNetworkRequest request(target);
    // After an override the URL holds an address, so the certificate check and the Host header are
    // given the original name.
    if (target.host() != url.host()) {
        request.setPeerVerifyName(url.host());
        request.setRawHeader("Host", url.host().toUtf8());
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!options.extraTrustedCas.isEmpty()) tls.addCaCertificates(options.extraTrustedCas);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Accept", "application/xml, text/xml");
    return request;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> QtHttpsFetcher::fetch(QUrl url, qint64 maxBytes,
                                                              std::chrono::milliseconds limit)
{
    if (url.scheme() != QLatin1String("https")) co_return std::nullopt;
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    manager->setStrictTransportSecurityEnabled(false);
    QNetworkReply *reply = manager->get(requestFor(url, m_options));
    reply->setReadBufferSize(0);
    // Held by shared pointers because the reply is deleted later, from the event loop, and its
    // handler can outlive this coroutine's frame.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const auto readSome = [reply, body, tooLarge, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) *tooLarge = true;
        if (!*tooLarge) {
            // Reads at most one byte past the cap, enough to tell a full body from an oversized
            // one: with a cap of 65536 and 65000 bytes held, at most 537 more are read.
            body->append(reply->read(maxBytes + 1 - body->size()));
            if (body->size() > maxBytes) *tooLarge = true;
        }
        // abort() emits finished, which would resume the coroutine from inside this handler; the
        // queued call lets the handler return first.
        if (*tooLarge) QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, readSome);
    QObject::connect(reply, &QIODevice::readyRead, reply, readSome);
    // A redirect to plain HTTP ends the reply with an error before any
    // connection to it is made.
    auto finished = qCoro(reply, &QNetworkReply::finished, limit);
    const auto done = co_await finished;
    if (!done) {
        reply->abort();
        co_return std::nullopt;
    }
    if (!*tooLarge) readSome();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // After redirects url() is the last address, so the scheme is checked again there.
    const bool ok = !*tooLarge && reply->error() == QNetworkReply::NoError && status == 200 &&
                    reply->url().scheme() == QLatin1String("https");
    if (!ok) co_return std::nullopt;
    co_return *body;
}
