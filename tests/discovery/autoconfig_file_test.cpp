// The published configuration file: which entries are taken and which are
// refused.

#include "discovery/autoconfig_file.h"
#include "discovery_fakes.h"

#include <gtest/gtest.h>

namespace {

// Wraps the given entries in one provider element and encodes the whole as UTF-8. The entries are
// joined in without escaping, so a test can pass raw markup, such as a character reference inside
// a host name.
QByteArray config(const QString &servers)
{
    return (QStringLiteral("<?xml version=\"1.0\"?><clientConfig version=\"1.1\"><emailProvider id=\"x\">") +
            servers + QStringLiteral("</emailProvider></clientConfig>"))
        .toUtf8();
}

QString server(const char *kind, const char *type, const QString &host, int port, const char *socket,
               const char *auth = "password-cleartext")
{
    // The chained calls fill the lowest-numbered marker still left, so the order matters: three
    // strings take %1 to %3, the port takes %4, and the last two take %5 and %6. %EMAILADDRESS%
    // stays as it is, because no digit follows its percent signs.
    return QStringLiteral("<%1 type=\"%2\"><hostname>%3</hostname><port>%4</port><socketType>%5</socketType>"
                          "<username>%EMAILADDRESS%</username><authentication>%6</authentication></%1>")
        .arg(QLatin1String(kind), QLatin1String(type), host)
        .arg(port)
        .arg(QLatin1String(socket), QLatin1String(auth));
}

// Two entries that the reader accepts. The refusal cases join one of them to a bad or absent
// partner, so that only the partner can cause the refusal.
const QString imapSsl = server("incomingServer", "imap", "imap.empresa.com.br", 993, "SSL");
const QString smtpSsl = server("outgoingServer", "smtp", "smtp.empresa.com.br", 465, "SSL");

} // namespace

TEST(AutoconfigFile, TakesTheFirstUsableServersAndSkipsTheRest)
{
    // The accepted IMAP entry stands behind POP3, plain and STARTTLS ones. For SMTP, STARTTLS does
    // count: the entry on 587 follows a plain one and a browser sign-in one and is taken, though
    // implicit TLS on 465 comes after it.
    const auto settings = readAutoconfigFile(
        config(server("incomingServer", "pop3", "pop.empresa.com.br", 995, "SSL") +
               server("incomingServer", "imap", "plain.empresa.com.br", 143, "plain") +
               server("incomingServer", "imap", "starttls.empresa.com.br", 143, "STARTTLS") + imapSsl +
               server("outgoingServer", "smtp", "plain.empresa.com.br", 25, "plain") +
               server("outgoingServer", "smtp", "oauth.empresa.com.br", 465, "SSL", "OAuth2") +
               server("outgoingServer", "smtp", "submit.empresa.com.br", 587, "STARTTLS") + smtpSsl),
        QStringLiteral("empresa.com.br"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->incomingHost, QStringLiteral("imap.empresa.com.br"));
    EXPECT_EQ(settings->incomingPort, 993);
    EXPECT_EQ(settings->smtpHost, QStringLiteral("submit.empresa.com.br"));
    EXPECT_EQ(settings->smtpPort, 587);
    // With STARTTLS on 587 the flag is false, so false does not mean an unencrypted connection.
    EXPECT_FALSE(settings->smtpUseSsl);
}

TEST(AutoconfigFile, RefusesFilesWithoutUsableServers)
{
    const QString nulHost = QStringLiteral("imap") + QChar(0) + QStringLiteral(".empresa.com.br");
    // A file needs both a usable IMAP and a usable SMTP server, so one missing side refuses it
    // all. The cut case keeps 300 bytes: 71 of envelope and 215 of IMAP entry make 286, so the
    // text ends 14 bytes into the SMTP entry.
    const QList<std::pair<const char *, QByteArray>> cases{
        {"plain text only", config(server("incomingServer", "imap", "imap.empresa.com.br", 143, "plain") +
                                   server("outgoingServer", "smtp", "smtp.empresa.com.br", 25, "plain"))},
        {"IMAP with STARTTLS only", config(server("incomingServer", "imap", "imap.empresa.com.br", 143, "STARTTLS") +
                                           smtpSsl)},
        {"no SMTP", config(imapSsl)},
        {"no IMAP", config(smtpSsl)},
        {"browser sign-in only", config(server("incomingServer", "imap", "imap.empresa.com.br", 993, "SSL", "OAuth2") +
                                        smtpSsl)},
        {"port 0", config(server("incomingServer", "imap", "imap.empresa.com.br", 0, "SSL") + smtpSsl)},
        {"host with a space", config(server("incomingServer", "imap", "imap empresa.com.br", 993, "SSL") + smtpSsl)},
        {"host with a path", config(server("incomingServer", "imap", "imap.empresa.com.br/x", 993, "SSL") + smtpSsl)},
        {"host with NUL escape", config(server("incomingServer", "imap", "imap&#0;.empresa.com.br", 993, "SSL") +
                                        smtpSsl)},
        {"unknown placeholder", config(server("incomingServer", "imap", "%EMAILLOCALPART%.empresa.com.br", 993, "SSL") +
                                       smtpSsl)},
        {"other root", QByteArray("<html><body>" + imapSsl.toUtf8() + smtpSsl.toUtf8() + "</body></html>")},
        {"cut short", config(imapSsl + smtpSsl).left(300)},
        {"not XML", QByteArray("imap.empresa.com.br 993")},
        {"empty", QByteArray()},
    };
    for (const auto &[name, xml] : cases)
        EXPECT_FALSE(readAutoconfigFile(xml, QStringLiteral("empresa.com.br"))) << name;
    Q_UNUSED(nulHost);
}

TEST(AutoconfigFile, AHugeFileWithManyEntriesIsReadWithoutTrouble)
{
    // Far over the fetch's size cap, to show the reader itself copes.
    QString many;
    // Each entry is 214 characters long, which makes about 4.28 million in all. The usable pair
    // comes last, so the reader has to pass every POP3 entry before it can find the expected host.
    for (int i = 0; i < 20000; ++i) many += server("incomingServer", "pop3", "pop.empresa.com.br", 995, "SSL");
    const auto settings = readAutoconfigFile(config(many + imapSsl + smtpSsl), QStringLiteral("empresa.com.br"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->incomingHost, QStringLiteral("imap.empresa.com.br"));
}
