// Parsing one synchronisation page: 20 realistic messages, each cut at the
// 32,000 octets of the partial fetch, in a Dovecot-style UID FETCH reply.
//
// Baseline, measured in the same run: joining the reply lines and splitting
// them again, the least any parser of these lines has to do. Report the
// ratio of the two times along with the pages per second.

#include "imap/fetch_parsing.h"
#include "imap/reply_lines.h"
#include "support/mail_corpus.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

constexpr int pageSize = 20;
constexpr qsizetype partialFetchOctets = 32000;

QByteArray dovecotPageReply()
{
    const QList<CorpusMail> mails = generateMailCorpusOfSize(pageSize, partialFetchOctets, 7);
    QByteArray reply;
    for (int i = 0; i < mails.size(); ++i) {
        const QByteArray literal = mails[i].wire.left(partialFetchOctets);
        reply += "* " + QByteArray::number(i + 1) + " FETCH (UID " + QByteArray::number(4000 + i)
            + " INTERNALDATE \"1" + QByteArray::number(i % 10) + "-Dec-2025 10:0" + QByteArray::number(i % 10)
            + ":00 -0300\" BODY[]<0> {" + QByteArray::number(literal.size()) + "}\r\n" + literal + ")\r\n";
    }
    reply += "h1 OK Fetch completed (0.004 + 0.000 + 0.003 secs).\r\n";
    return reply;
}

const ImapReply &pageReply()
{
    static const ImapReply reply = imapReplyFromBytes(dovecotPageReply());
    return reply;
}

void BM_JoinAndSplitPage(benchmark::State &state)
{
    const QStringList &lines = pageReply().lines;
    for (auto _ : state) {
        const QStringList again = lines.join(u'\n').split(u'\n');
        benchmark::DoNotOptimize(again.size());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ParseFetchedPage(benchmark::State &state)
{
    const ImapReply &reply = pageReply();
    qsizetype octets = 0;
    for (const QString &line : reply.lines)
        octets += line.size() + 2;
    for (auto _ : state) {
        const QList<MailMessage> messages =
            parseFetchedMessages(reply, QStringLiteral("Entrada"), QStringLiteral("INBOX"));
        if (messages.size() != pageSize)
            state.SkipWithError("the page did not parse into 20 messages");
        benchmark::DoNotOptimize(messages.constData());
    }
    state.SetBytesProcessed(state.iterations() * octets);
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_JoinAndSplitPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFetchedPage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
