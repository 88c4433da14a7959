#pragma once

#include "imap/imap_session.h"
#include "support/test_certificates.h"

#include <chrono>

// Connection options for talking to the scripted test server: its CA trusted,
// and time limits short enough that a silent server fails a test quickly.
inline ImapConnectionOptions scriptedServerOptions()
{
    using namespace std::chrono_literals;
    ImapConnectionOptions options;
    options.extraTrustedCas = TestCertificates::shared().trustedCas();
    options.limits.connect = 5s;
    options.limits.greeting = 1s;
    options.limits.command = 1s;
    options.limits.bodyFetch = 8s;
    return options;
}
