// Throughput of the inspect pipeline (every MIME decoder over a raw message)
// on generated realistic mail, against baselines measured in the same run:
// the octet-text conversion alone, which every path pays.
//
// Read the figures as ratios: InspectPipeline bytes/s divided by
// Baseline_OctetText bytes/s is the cost of decoding relative to just
// touching the bytes once.
#include "mime/body_structure.h"
#include "mime/mail_dates.h"
#include "mime/message_report.h"
#include "mime/readable_text.h"
#include "support/mail_corpus.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <cstring>

namespace {

constexpr int kMessageCount = 240;

struct Corpus {
    QList<QByteArray> wire;
    QList<QString> octets;
    QList<QString> html;
    qint64 totalBytes = 0;
    qint64 totalHtmlBytes = 0;

    explicit Corpus(const QList<CorpusMail> &mails)
    {
        for (const CorpusMail &mail : mails) {
            wire.append(mail.wire);
            octets.append(mail.octetText());
            totalBytes += mail.wire.size();
        }
        for (const QString &raw : octets) {
            const QString part = extractMailHtml(raw);
            if (!part.isEmpty()) {
                html.append(part);
                totalHtmlBytes += part.size();
            }
        }
    }
};

const Corpus &mixedCorpus()
{
    static const Corpus corpus(generateMailCorpus(kMessageCount, 2026));
    return corpus;
}

// The size the IMAP client fetches first for every message.
const Corpus &fetchSizedCorpus()
{
    static const Corpus corpus(generateMailCorpusOfSize(kMessageCount, 32000, 7));
    return corpus;
}

const Corpus &corpusFor(const benchmark::State &state)
{
    return state.range(0) == 0 ? mixedCorpus() : fetchSizedCorpus();
}

void setLabel(benchmark::State &state)
{
    state.SetLabel(state.range(0) == 0 ? "mixed" : "32000-octet");
}

void Baseline_OctetText(benchmark::State &state)
{
    const Corpus &corpus = corpusFor(state);
    for (auto _ : state) {
        for (const QByteArray &bytes : corpus.wire) {
            QString octets = mailOctetTextFromBytes(bytes);
            benchmark::DoNotOptimize(octets.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * corpus.wire.size());
    state.SetBytesProcessed(state.iterations() * corpus.totalBytes);
    setLabel(state);
}

void Baseline_Memcpy(benchmark::State &state)
{
    const Corpus &corpus = corpusFor(state);
    QByteArray target(corpus.totalBytes, Qt::Uninitialized);
    for (auto _ : state) {
        char *out = target.data();
        for (const QByteArray &bytes : corpus.wire) {
            std::memcpy(out, bytes.constData(), size_t(bytes.size()));
            out += bytes.size();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * corpus.wire.size());
    state.SetBytesProcessed(state.iterations() * corpus.totalBytes);
    setLabel(state);
}

// What `tavrimail-tool inspect` does per file after reading it.
void InspectPipeline(benchmark::State &state)
{
    const Corpus &corpus = corpusFor(state);
    for (auto _ : state) {
        for (const QByteArray &bytes : corpus.wire) {
            QJsonObject json = inspectMailMessage(mailOctetTextFromBytes(bytes));
            benchmark::DoNotOptimize(json);
        }
    }
    state.SetItemsProcessed(state.iterations() * corpus.wire.size());
    state.SetBytesProcessed(state.iterations() * corpus.totalBytes);
    setLabel(state);
}

// The step the message parser runs for every fetched message.
void VisibleMailText(benchmark::State &state)
{
    const Corpus &corpus = corpusFor(state);
    for (auto _ : state) {
        for (const QString &raw : corpus.octets) {
            QString text = visibleMailTextFromMime(raw);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * corpus.octets.size());
    state.SetBytesProcessed(state.iterations() * corpus.totalBytes);
    setLabel(state);
}

// The reader's HTML view rebuilds this every time.
void PlainTextFromHtml(benchmark::State &state)
{
    const Corpus &corpus = corpusFor(state);
    for (auto _ : state) {
        for (const QString &html : corpus.html) {
            QString text = plainTextFromHtml(html);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * corpus.html.size());
    state.SetBytesProcessed(state.iterations() * corpus.totalHtmlBytes);
    setLabel(state);
}

// The HTML parser alone (parse and free, no text collection, no bounds):
// PlainTextFromHtml against this is the cost of everything around gumbo.
void Baseline_GumboParse(benchmark::State &state)
{
    const Corpus &corpus = corpusFor(state);
    QList<QByteArray> utf8;
    for (const QString &html : corpus.html)
        utf8.append(html.toUtf8());
    for (auto _ : state) {
        for (const QByteArray &html : utf8) {
            GumboOutput *output = gumbo_parse(html.constData());
            benchmark::DoNotOptimize(output);
            gumbo_destroy_output(&kGumboDefaultOptions, output);
        }
    }
    state.SetItemsProcessed(state.iterations() * corpus.html.size());
    state.SetBytesProcessed(state.iterations() * corpus.totalHtmlBytes);
    setLabel(state);
}

void ParseMailDate(benchmark::State &state)
{
    const QList<QString> dates{QStringLiteral("Sat, 1 Mar 2025 21:30:00 -0300"),
                               QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"),
                               QStringLiteral("17-Jul-1996 02:44:25 -0700"),
                               QStringLiteral("Tue, 1 Jul 2003 10:52:37 +0200 (CEST)")};
    for (auto _ : state) {
        for (const QString &date : dates)
            benchmark::DoNotOptimize(parseMailDate(date));
    }
    state.SetItemsProcessed(state.iterations() * dates.size());
}

BENCHMARK(Baseline_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_OctetText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(InspectPipeline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(VisibleMailText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_GumboParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainTextFromHtml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseMailDate);

} // namespace

BENCHMARK_MAIN();
