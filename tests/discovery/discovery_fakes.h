/*
 * Stands in for the name server and the web in discovery tests, answering from tables that a test
 * fills before it starts a discovery. Both fakes note each question in their asked list and then
 * hand the table to answerOf, which waits out the scripted delay or the caller's limit. An empty
 * optional means no answer came, while an empty list is an answer that holds no records. The
 * helpers noSrv and noFiles script quick negative results, which spares a test the wait that a
 * name without an entry costs.
 */
#pragma once

// Scripted DNS answers and HTTPS files for server discovery. An entry can
// answer after a delay; a name with no entry is silent: it answers nothing
// until the caller's time limit passes, as a name server that never replies.

#include "discovery/dns_resolver.h"
#include "discovery/https_fetcher.h"
#include "discovery/server_discovery.h"

#include <QHash>
#include <QStringList>

#include <QCoro/QCoroTimer>

template <typename Answer>
struct Scripted {
    Answer answer;
    std::chrono::milliseconds delay{0};
};

struct FakeResolver : DnsResolver {
    QHash<QString, Scripted<std::optional<QList<SrvTarget>>>> srv;
    QHash<QString, Scripted<std::optional<QList<MailExchanger>>>> mx;
    QStringList asked;

    // The table and the name are taken by value, so they live in the coroutine and stay valid
    // while it sleeps, even if the test changes its script meanwhile.
    template <typename Answer>
    static QCoro::Task<Answer> answerOf(QHash<QString, Scripted<Answer>> table, QString name,
                                        std::chrono::milliseconds limit)
    {
        const auto entry = table.constFind(name);
        if (entry == table.constEnd()) {
            co_await QCoro::sleepFor(limit);
            co_return Answer{};
        }
        // A delay equal to the limit is already too late: 200 ms against a limit of 200 ms gives
        // an empty answer after 200 ms.
        if (entry->delay >= limit) {
            co_await QCoro::sleepFor(limit);
            co_return Answer{};
        }
        if (entry->delay.count() > 0) co_await QCoro::sleepFor(entry->delay);
        co_return entry->answer;
    }
    QCoro::Task<std::optional<QList<SrvTarget>>> lookupSrv(QString name, std::chrono::milliseconds limit) override
    {
        // Noted when the call is made, before any waiting. The prefix tells SRV and MX questions
        // apart in the shared list.
        asked.append(QStringLiteral("SRV ") + name);
        return answerOf(srv, name, limit);
    }
    QCoro::Task<std::optional<QList<MailExchanger>>> lookupMx(QString name, std::chrono::milliseconds limit) override
    {
        asked.append(QStringLiteral("MX ") + name);
        return answerOf(mx, name, limit);
    }
    void noSrv(const QString &domain)
    {
        // Overwrites earlier entries for these names, so call it before scripting real answers.
        for (const char *service : {"_imaps._tcp.", "_submissions._tcp.", "_submission._tcp."})
            srv[QLatin1String(service) + domain] = {QList<SrvTarget>{}};
    }
};

struct FakeFetcher : HttpsFetcher {
    QHash<QString, Scripted<std::optional<QByteArray>>> files;  // by URL
    QStringList asked;

    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, qint64 maxBytes, std::chrono::milliseconds limit) override
    {
        asked.append(url.toString());
        auto answer = FakeResolver::answerOf(files, url.toString(), limit);
        std::optional<QByteArray> body = co_await answer;
        // A body of exactly maxBytes passes; one byte more counts as no file.
        if (body && body->size() > maxBytes) body.reset();
        co_return body;
    }
    void noFiles(const QString &domain)
    {
        // The empty braces give an empty optional and no delay, so the fetch fails at once instead
        // of staying silent.
        files[QStringLiteral("https://autoconfig.") + domain + QStringLiteral("/mail/config-v1.1.xml")] = {};
        files[QStringLiteral("https://") + domain + QStringLiteral("/.well-known/autoconfig/mail/config-v1.1.xml")] = {};
    }
};

inline QByteArray clientConfig(const QString &imapHost, const QString &smtpHost, const QString &smtpSocket = "SSL",
                               int smtpPort = 465)
{
    // The first call fills %1 to %3 and the second fills %4, although %4 stands before %3 in the
    // text. IMAP is always on 993 with SSL; only the SMTP side can vary.
    return QStringLiteral(
               "<?xml version=\"1.0\"?><clientConfig version=\"1.1\"><emailProvider id=\"x\">"
               "<incomingServer type=\"imap\"><hostname>%1</hostname><port>993</port><socketType>SSL</socketType>"
               "<authentication>password-cleartext</authentication></incomingServer>"
               "<outgoingServer type=\"smtp\"><hostname>%2</hostname><port>%4</port><socketType>%3</socketType>"
               "<authentication>password-cleartext</authentication></outgoingServer>"
               "</emailProvider></clientConfig>")
        .arg(imapHost, smtpHost, smtpSocket)
        .arg(smtpPort)
        .toUtf8();
}
