// The yardstick for our MIME decoding speed: GMime 3 doing the same kind of
// work on the same generated corpus, measured side by side in one run.
//
// GMime's work per message: parse it, find the first text part and decode it
// to UTF-8, and decode every attachment's bytes. Ours: the decoding `inspect`
// does (headers, structure, readable text with the HTML reduction, attachments
// with their bytes), once as decoded fields and once with `inspect`'s JSON
// report (attachment digests included) made from them too; and, for a
// synchronisation page, the fetch reply of 20 partial messages turned into
// records.
//
// The two sides run in turn, A B A B ..., and every figure is the median of
// the pairs' ratios, measured in processor time of this thread so that other
// work on a shared machine disturbs it as little as possible. GMime links into
// this benchmark only, never into the product.
// GLib names a struct member "signals", which Qt defines as a macro: GMime first.
#include <gmime/gmime.h>

#include "imap/fetch_parsing.h"
#include "imap/reply_lines.h"
#include "mime/message_report.h"
#include "support/mail_corpus.h"
#include "text/heap_headroom.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double secondsFor(const std::function<void()> &work, int repeats)
{
    const double start = threadSeconds();
    for (int i = 0; i < repeats; ++i)
        work();
    return (threadSeconds() - start) / repeats;
}

struct PairedFigures {
    double oursSeconds = 0;
    double gmimeSeconds = 0;
    double throughputRatio = 0;  // ours / GMime in bytes per second: above 1 is faster
};

PairedFigures pairedRuns(const std::function<void()> &ours, const std::function<void()> &gmime, int pairs,
                         int repeats)
{
    ours();  // warm-up: caches, lazily built tables
    gmime();
    std::vector<double> oursTimes, gmimeTimes, ratios;
    for (int i = 0; i < pairs; ++i) {
        const double a = secondsFor(ours, repeats);
        const double b = secondsFor(gmime, repeats);
        oursTimes.push_back(a);
        gmimeTimes.push_back(b);
        ratios.push_back(b / a);
    }
    return {median(oursTimes), median(gmimeTimes), median(ratios)};
}

// Drains a data wrapper through its transfer decoding; returns the octets.
gint64 decodedLength(GMimeDataWrapper *content)
{
    GMimeStream *sink = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, sink);
    const gint64 length = g_mime_stream_length(sink);
    g_object_unref(sink);
    return length;
}

struct GMimeWalk {
    bool textFound = false;
    gint64 octets = 0;
};

void visitPart(GMimeObject * /*parent*/, GMimeObject *part, gpointer data)
{
    auto *walk = static_cast<GMimeWalk *>(data);
    if (!GMIME_IS_PART(part))
        return;
    GMimePart *leaf = GMIME_PART(part);
    if (GMIME_IS_TEXT_PART(part) && !g_mime_part_is_attachment(leaf)) {
        if (!walk->textFound) {
            walk->textFound = true;
            char *text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));  // decoded, in UTF-8
            if (text)
                walk->octets += gint64(strlen(text));
            g_free(text);
        }
        return;
    }
    if (GMimeDataWrapper *content = g_mime_part_get_content(leaf))
        walk->octets += decodedLength(content);
}

gint64 gmimeParseAndDecode(const QByteArray &wire)
{
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(wire.constData(), size_t(wire.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    GMimeWalk walk;
    if (message) {
        walk.octets += gint64(strlen(g_mime_message_get_subject(message) ? g_mime_message_get_subject(message) : ""));
        g_mime_message_foreach(message, visitPart, &walk);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return walk.octets;
}

qint64 totalSize(const QList<QByteArray> &wires)
{
    qint64 total = 0;
    for (const QByteArray &wire : wires)
        total += wire.size();
    return total;
}

void report(const char *name, const PairedFigures &figures, qint64 bytes)
{
    std::printf("%-34s ours %8.2f MB/s   GMime %8.2f MB/s   ours/GMime throughput %.2fx\n", name,
                double(bytes) / figures.oursSeconds / 1e6, double(bytes) / figures.gmimeSeconds / 1e6,
                figures.throughputRatio);
}

void compareInspect(const char *name, const QList<CorpusMail> &mails, int pairs)
{
    QList<QByteArray> wires;
    for (const CorpusMail &mail : mails)
        wires.append(mail.wire);
    volatile qint64 sink = 0;
    const auto decoded = [&] {
        for (const QByteArray &wire : wires)
            sink = sink + inspectMail(mailOctetTextFromBytes(wire)).attachments.size();
    };
    const auto withReport = [&] {
        for (const QByteArray &wire : wires)
            sink = sink + inspectMailMessage(mailOctetTextFromBytes(wire)).size();
    };
    const auto gmime = [&] {
        for (const QByteArray &wire : wires)
            sink = sink + gmimeParseAndDecode(wire);
    };
    std::printf("%s\n", name);
    report("  decoded fields", pairedRuns(decoded, gmime, pairs, 1), totalSize(wires));
    report("  with the JSON report", pairedRuns(withReport, gmime, pairs, 1), totalSize(wires));
}

constexpr int pageSize = 20;
constexpr qsizetype partialFetchOctets = 32000;

// A UID FETCH reply carrying the first 32,000 octets of each message, as a
// synchronisation page does.
QByteArray fetchReplyFor(const QList<CorpusMail> &mails, QList<QByteArray> &literals)
{
    QByteArray reply;
    for (int i = 0; i < mails.size(); ++i) {
        const QByteArray literal = mails[i].wire.left(partialFetchOctets);
        literals.append(literal);
        reply += "* " + QByteArray::number(i + 1) + " FETCH (UID " + QByteArray::number(4000 + i)
            + " INTERNALDATE \"1" + QByteArray::number(i % 10) + "-Dec-2025 10:0" + QByteArray::number(i % 10)
            + ":00 -0300\" BODY[]<0> {" + QByteArray::number(literal.size()) + "}\r\n" + literal + ")\r\n";
    }
    reply += "h1 OK Fetch completed.\r\n";
    return reply;
}

void compareFetchedPage(int pairs)
{
    QList<QByteArray> literals;
    const QByteArray reply = fetchReplyFor(generateMailCorpusOfSize(pageSize, partialFetchOctets, 7), literals);
    const ImapReply parsedReply = imapReplyFromBytes(reply);
    volatile qint64 sink = 0;
    const auto ours = [&] {
        sink = sink + parseFetchedMessages(parsedReply, QStringLiteral("INBOX"), QStringLiteral("a@example.com")).size();
    };
    const auto gmime = [&] {
        for (const QByteArray &literal : literals)
            sink = sink + gmimeParseAndDecode(literal);
    };
    report("fetched page, 20 x 32,000 octets", pairedRuns(ours, gmime, pairs, 3), totalSize(literals));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes the measured corpora as files, for comparing the decoders' output
// before and after a change (scripts/compare-decoders.sh).
int writeCorpus(const QString &directory)
{
    if (!QDir().mkpath(directory))
        return 1;
    const auto writeMails = [&](const QString &prefix, const QList<CorpusMail> &mails) {
        bool ok = true;
        for (int i = 0; i < mails.size(); ++i)
            ok = writeFile(QStringLiteral("%1/%2-%3.eml").arg(directory, prefix).arg(i, 3, 10, QLatin1Char('0')),
                           mails[i].wire) && ok;
        return ok;
    };
    QList<QByteArray> literals;
    const bool ok = writeMails(QStringLiteral("mixed"), generateMailCorpus(240, 2026))
        && writeMails(QStringLiteral("sized"), generateMailCorpusOfSize(240, 32000, 7))
        && writeFile(directory + QStringLiteral("/page.fetch"),
                     fetchReplyFor(generateMailCorpusOfSize(pageSize, partialFetchOctets, 7), literals));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    keepHeapHeadroom();
    int pairs = 7;
    std::string only;  // --only mixed|sized|page: one comparison, for profiling
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--pairs")
            pairs = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--only")
            only = argv[i + 1];
        if (std::string(argv[i]) == "--write-corpus")
            return writeCorpus(QString::fromLocal8Bit(argv[i + 1]));
    }
    g_mime_init();
    std::printf("median of %d paired runs, processor time of this thread\n", pairs);
    if (only.empty() || only == "mixed")
        compareInspect("mixed corpus, 240 messages", generateMailCorpus(240, 2026), pairs);
    if (only.empty() || only == "sized")
        compareInspect("32,000-octet corpus, 240 messages", generateMailCorpusOfSize(240, 32000, 7), pairs);
    if (only.empty() || only == "page")
        compareFetchedPage(pairs);
    g_mime_shutdown();
    return 0;
}
