// Hours of watching the inbox in compressed time: the real watcher and IDLE
// conversation against the scripted TLS server, which answers like a busy
// IMAP server (a keep-alive every 2 minutes, a new message every 10, IDLE
// renewed every 25 minutes, a poll every 5). One real millisecond stands for
// `--scale` milliseconds of watching (default 1000: an hour in 3.6 s).
// Prints the processor time and the heap in use after each hour, and the
// processor time of the same real time with nothing watched as the baseline.
//
//   watch_bench [--hours H] [--scale S]

#include "controller/inbox_watcher.h"
#include "imap/inbox_watch.h"
#include "support/scripted_imap_server.h"
#include "support/test_certificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <sys/resource.h>
#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface (its header is not installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <cstdio>
#include <cstring>

using namespace std::chrono_literals;

namespace {

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

std::chrono::milliseconds scaled(std::chrono::milliseconds watched, int scale)
{
    return std::max(1ms, std::chrono::milliseconds(watched.count() / scale));
}

// LOGIN, CAPABILITY, EXAMINE as a server with IDLE; each IDLE brings twelve
// keep-alives two minutes apart and, in the fifth, one more message.
void playBusyServer(ScriptedImapServer &server, int scale)
{
    auto exists = std::make_shared<int>(100);
    auto idleTag = std::make_shared<QByteArray>();
    server.setResponder([=](const QByteArray &line) -> ServerSteps {
        if (line == "DONE") return {ServerStep::send(*idleTag + " OK Idle completed.\r\n")};
        const qsizetype space = line.indexOf(' ');
        const QByteArray tag = line.left(space);
        const QByteArray command = line.mid(space + 1);
        if (command.startsWith("LOGIN")) return {ServerStep::send(tag + " OK Logged in\r\n")};
        if (command == "CAPABILITY")
            return {ServerStep::send("* CAPABILITY IMAP4rev1 IDLE\r\n" + tag + " OK done\r\n")};
        if (command.startsWith("EXAMINE"))
            return {ServerStep::send("* " + QByteArray::number(*exists) + " EXISTS\r\n" + tag + " OK [READ-ONLY] done\r\n")};
        if (command == "IDLE") {
            *idleTag = tag;
            ServerSteps steps{ServerStep::send("+ idling\r\n")};
            for (int i = 1; i <= 12; ++i) {
                steps.append(ServerStep::pause(scaled(2min, scale)));
                if (i == 5 || i == 10) steps.append(ServerStep::send("* " + QByteArray::number(++*exists) + " EXISTS\r\n"));
                steps.append(ServerStep::send("* OK Still here\r\n"));
            }
            return steps;
        }
        return {};
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int hours = 10;
    int scale = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--hours")) hours = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--scale")) scale = std::atoi(argv[i + 1]);
    }
    const auto hour = scaled(60min, scale);

    // Baseline: the same real time with the event loop idle.
    const double baseStart = processorSeconds();
    QTest::qWait(int(hour.count()) * hours);
    const double baseline = processorSeconds() - baseStart;

    ScriptedImapServer server;
    playBusyServer(server, scale);
    ImapConnectionOptions options;
    options.extraTrustedCas = TestCertificates::shared().trustedCas();
    options.maxReplyMemory = inboxWatchReplyMemory;
    InboxWatchLimits limits;
    limits.idleRenewal = scaled(25min, scale);
    InboxWatcherServices services;
    services.makeWatch = [options, limits]() -> std::shared_ptr<InboxWatch> {
        return std::make_shared<ImapInboxWatch>(options, limits);
    };
    int checks = 0;
    InboxWatcher watcher(services, InboxWatcherCallbacks{[&] { ++checks; }, {}});
    InboxWatchRequest request;
    request.email = QStringLiteral("ana@example.com");
    request.password = QStringLiteral("senha");
    request.settings.incomingHost = QStringLiteral("127.0.0.1");
    request.settings.incomingPort = server.port();

    const double start = processorSeconds();
    watcher.watch(request, scaled(5min, scale));
    QTest::qWait(int(hour.count()));  // the first hour settles the heap
    const qint64 heapAfterFirstHour = heapInUse();
    double previous = processorSeconds();
    std::printf("hour  processor(ms)  heap in use(KB)\n");
    std::printf("%4d  %13.1f  %15.1f\n", 1, (previous - start) * 1000, heapAfterFirstHour / 1024.0);
    for (int h = 2; h <= hours; ++h) {
        QTest::qWait(int(hour.count()));
        const double now = processorSeconds();
        std::printf("%4d  %13.1f  %15.1f\n", h, (now - previous) * 1000, heapInUse() / 1024.0);
        previous = now;
    }
    const double watching = processorSeconds() - start;
    const qint64 growth = heapInUse() - heapAfterFirstHour;
    int idles = 0;
    for (const QByteArray &line : server.receivedLines()) idles += line.endsWith(" IDLE") ? 1 : 0;
    watcher.stop();
    QTest::qWait(50);

    std::printf("\n%d hours of watching (one real ms = %d ms): %d connection(s), %d IDLE commands, "
                "%d checks asked for (new mail and polls)\n",
                hours, scale, server.handshakesCompleted(), idles, checks);
    std::printf("processor: %.1f ms watching, %.1f ms idle baseline, ratio %.2f\n", watching * 1000, baseline * 1000,
                baseline > 0 ? watching / baseline : 0.0);
    std::printf("heap after hour 1 to hour %d: %+.1f KB (%+.2f KB an hour)\n", hours, growth / 1024.0,
                growth / 1024.0 / std::max(1, hours - 1));
    return 0;
}
