// Fuzz target for the published mail configuration file: whatever a web
// server sends, the reader takes only servers with plain host names, usable
// ports and TLS. The first field is the address's domain, the rest the file.
#include "fuzz_support.h"

#include "discovery/autoconfig_file.h"
#include "discovery/host_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::HeapWatch heapWatch;
    const QList<QByteArray> parts = fuzz::fields(fuzz::bytes(data, size), 2);
    const QString domain = QString::fromUtf8(parts.at(0));
    const std::optional<TavriAccountSettings> settings = readAutoconfigFile(parts.at(1), domain);
    if (settings) {
        fuzz::check(isPlainHostName(settings->incomingHost), "the IMAP host is a plain host name",
                    settings->incomingHost);
        fuzz::check(isPlainHostName(settings->smtpHost), "the SMTP host is a plain host name", settings->smtpHost);
        fuzz::check(settings->incomingPort >= 1 && settings->incomingPort <= 65535, "the IMAP port is usable");
        fuzz::check(settings->smtpPort >= 1 && settings->smtpPort <= 65535, "the SMTP port is usable");
    }
    if (const std::optional<QString> found = addressDomain(QStringLiteral("a@") + domain))
        fuzz::check(isPlainHostName(*found) && *found == found->toLower(), "a domain is a plain lower-case name",
                    *found);
    return 0;
}
