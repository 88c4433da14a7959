// Saving and restoring a cache of 10,000 messages with ~20 KB raw sources:
// restore time, save time (first save and a save after one change), the
// longest time the event loop is held up while a save runs, and the peak
// memory of a restore (and of a restore followed by one save, as happens at
// a start that rewrites the preferences). Each restore figure is set against a baseline measured
// in the same run on the same file: reading it and parsing it with
// QJsonDocument (no message records, no repairs).
//
//   cache_bench [--messages N[,N...]] [--pairs N] [--dir DIR]
//
// Timings on a shared machine swing from run to run (the system part most:
// the kernel clears every fresh page the first time a process touches it).
// So each size is measured in N rounds (--pairs, default 3): a round runs the
// three saves with a fresh store and then the baseline, the default-heap
// baseline and the restore children one after the other, their order turning
// from round to round. The figures printed are medians over the rounds, with
// the processor time split into user and system; the ratios are those of the
// medians, and the restore's ratio to the baseline is also given per round.
//
// With several sizes (e.g. --messages 10000,25000,50000) every size is
// measured in turn and a summary gives the time and memory per message of
// each, and their ratio to those of the first size.
//
// Restores run in child processes (this program re-executed) so that each
// peak-memory figure is that of a fresh process.
//
// Like the application, the benchmark runs with one heap arena backed by huge
// pages (text/huge_page_heap.h), the baseline too; the baseline is measured
// once more with the C library's default heap, to show what that setting
// alone gives. On some machines that setting slows the baseline's single
// thread, so the restore is also set against this second baseline.

#include "mime/readable_text.h"
#include "storage/cache_file.h"
#include "storage/preferences.h"
#include "storage/saved_state.h"
#include "storage/saved_state_codec.h"
#include "storage/stored_message_reader.h"
#include "support/fake_credential_store.h"
#include "support/mail_corpus.h"
#include "support/run_task.h"
#include "text/huge_page_heap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Peak resident memory of this process image. (ru_maxrss would carry the
// parent's peak across fork and exec; VmHWM starts afresh with the image.)
long peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor time of this process (all threads), user and system, in ms. On a
// shared, loaded machine the wall time mostly measures waiting for a core;
// the processor time is the work itself.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The system part of cpuMs(): mostly page faults on a restore, which fills
// hundreds of megabytes of fresh memory.
double systemCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
}

double userCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3;
}

// Processor time of the calling thread only: for the user-interface thread,
// an upper bound on how long it was kept busy, whatever the machine's load.
double threadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

QString deepCopy(const QString &text)
{
    return QString(text.constData(), text.size());
}

// Distinct realistic messages: 400 generated sources, repeated with their own
// copies of every text so that memory use is that of 10,000 real messages.
QList<MailMessage> makeMessages(int count)
{
    const QList<CorpusMail> corpus = generateMailCorpusOfSize(400, 20000, 11);
    QList<MailMessage> templates;
    for (int i = 0; i < corpus.size(); ++i) {
        MailMessage m;
        m.folder = QStringLiteral("Entrada");
        m.mailbox = QStringLiteral("INBOX");
        const QString source = corpus[i].octetText();
        m.rawBody = source;
        QString body = visibleMailTextFromMime(source);
        if (body.isEmpty())
            body = source.mid(source.indexOf(QStringLiteral("\n\n")) + 2, 3000).simplified();
        m.preview = body.size() <= 180 ? body : body.left(180) + QStringLiteral("...");
        m.body = body;
        m.sender = QStringLiteral("Remetente %1").arg(i);
        m.senderEmail = QStringLiteral("pessoa%1@example.com").arg(i);
        m.subject = QStringLiteral("Assunto da mensagem número %1").arg(i);
        m.time = QStringLiteral("10:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        m.receivedAt = QStringLiteral("2024-01-02T10:00:00.000Z");
        if (i % 7 == 0)
            m.attachmentNames = {QStringLiteral("relatório.pdf")};
        templates.append(m);
    }
    QList<MailMessage> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        const MailMessage &t = templates[i % templates.size()];
        MailMessage m = t;
        m.uid = count - i;
        m.rawBody = t.rawBody.toString();  // (packing it again gives it storage of its own)
        m.body = deepCopy(t.body);
        m.preview = deepCopy(t.preview);
        m.subject = deepCopy(t.subject);
        m.unread = i % 3 == 0;
        messages.append(m);
    }
    return messages;
}

SavedStateStoreOptions optionsFor(const QString &dir)
{
    SavedStateStoreOptions options;
    options.preferencesPath = dir + QStringLiteral("/preferences.json");
    return options;
}

// Runs a save and measures the longest gap between ticks of a 1 ms timer on
// this (the user-interface) thread while it runs.
struct SaveFigures {
    double ms = 0;
    double cpu = 0;
    double uiThreadCpu = 0;
    double longestStallMs = 0;
    double userCpu = 0;
    double systemCpu = 0;
    // The user-interface thread's own processor time within the longest
    // stall: near zero when it was waiting for a core (or the disk), not
    // working.
    double longestStallBusyMs = 0;
    // Machine-wide counters from /proc/vmstat over the save (other processes
    // count too): allocations that had to reclaim memory themselves, and the
    // pages they scanned for it. Non-zero means the kernel was short of free
    // memory while the save wrote, and part of the system time is that.
    double allocStalls = 0;
    double directScans = 0;
};

// The sum of the /proc/vmstat counters whose names start with `prefix`.
double vmstatSum(const char *prefix)
{
    QFile file(QStringLiteral("/proc/vmstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    double sum = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            sum += line.mid(line.indexOf(' ') + 1).toDouble();
    }
    return sum;
}

// The longest gap between ticks of a 1 ms timer on this thread, from start()
// to the last call of longestGapMs().
class EventLoopStallMeter {
public:
    EventLoopStallMeter()
    {
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        sinceTick_.start();
        cpuAtTick_ = threadCpuNowMs();
        ticker_.start();
    }
    // Also counts the gap up to now (work done on this thread outside the loop).
    double longestGapMs()
    {
        tick();
        return longest_;
    }
    // This thread's processor time during the longest gap.
    double longestGapBusyMs() const { return longestBusy_; }

private:
    static double threadCpuNowMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }
    void tick()
    {
        const double gap = sinceTick_.nsecsElapsed() / 1e6;
        const double cpu = threadCpuNowMs();
        if (gap > longest_) {
            longest_ = gap;
            longestBusy_ = cpu - cpuAtTick_;
        }
        cpuAtTick_ = cpu;
        sinceTick_.restart();
    }
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    double longest_ = 0;
    double longestBusy_ = 0;
    double cpuAtTick_ = threadCpuNowMs();
};

SaveFigures timedSave(SavedStateStore &store, const SavedState &state)
{
    QElapsedTimer wall;
    EventLoopStallMeter stalls;
    const double cpuBefore = cpuMs();
    const double userBefore = userCpuMs();
    const double systemBefore = systemCpuMs();
    const double uiBefore = threadCpuMs();
    const double stallsBefore = vmstatSum("allocstall_"), scansBefore = vmstatSum("pgscan_direct");
    wall.start();
    stalls.start();
    auto save = store.persist(state);  // the call itself runs on this thread too
    stalls.longestGapMs();
    runTask(std::move(save));
    const double longest = stalls.longestGapMs();
    return {wall.nsecsElapsed() / 1e6,     cpuMs() - cpuBefore,          threadCpuMs() - uiBefore,
            longest,                       userCpuMs() - userBefore,     systemCpuMs() - systemBefore,
            stalls.longestGapBusyMs(),     vmstatSum("allocstall_") - stallsBefore,
            vmstatSum("pgscan_direct") - scansBefore};
}

// The same measurement with no save running (optionally with one other
// thread of this process busy computing, as the save's worker is): what the
// machine's scheduling alone costs the event loop.
double idleStallMs(int durationMs, bool busyWorker)
{
    std::atomic<bool> stop{false};
    std::thread busy;
    if (busyWorker) {
        busy = std::thread([&stop] {
            volatile quint64 x = 0;
            while (!stop.load(std::memory_order_relaxed))
                x = x * 6364136223846793005ULL + 1;
        });
    }
    QElapsedTimer wall;
    EventLoopStallMeter stalls;
    wall.start();
    stalls.start();
    while (wall.elapsed() < durationMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double longest = stalls.longestGapMs();
    stop = true;
    if (busy.joinable())
        busy.join();
    return longest;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

int childRestore(const QString &dir, bool thenSave)
{
    const long before = peakRssKiB();
    const double cpuBefore = cpuMs();
    const double systemBefore = systemCpuMs();
    const long faultsBefore = minorFaults();
    QElapsedTimer timer;
    timer.start();
    SavedStateStore store(optionsFor(dir), std::make_shared<FakeCredentialStore>());
    const RestoredState restored = runTask(store.restore());
    const double ms = timer.nsecsElapsed() / 1e6;
    const long restorePeak = peakRssKiB();
    const double restoreCpu = cpuMs() - cpuBefore;
    const double restoreSystem = systemCpuMs() - systemBefore;
    const long restoreFaults = minorFaults() - faultsBefore;
    // A start from an older preferences layout (or any start while the list
    // is also kept in the preferences) saves at once: the first minutes of a
    // real session hold the records and whatever a save holds besides them.
    QElapsedTimer saveTimer;
    saveTimer.start();
    if (thenSave)
        runTask(store.persist(restored.state));
    std::printf("%.1f %ld %ld %lld %.1f %ld %.1f %ld %.1f\n", ms, before, restorePeak,
                qint64(restored.state.messages.size()), restoreCpu, peakRssKiB(), saveTimer.nsecsElapsed() / 1e6,
                restoreFaults, restoreSystem);
    return 0;
}

// Not a measurement: checks on the benchmark's cache that a restore gives
// every field of every message as the cache file parsed whole in memory
// gives it (sources left in the file included), and that a save of the
// restored state writes exactly the encoding of those records.
int childVerify(const QString &dir)
{
    SavedStateStore store(optionsFor(dir), std::make_shared<FakeCredentialStore>());
    const RestoredState restored = runTask(store.restore());
    const QString path = accountMessageCacheFile(restored.state.cacheDirectory.value_or(QString()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const std::optional<AccountMessageLists> whole = readAccountMessageCache(file.readAll());
    file.close();
    if (!whole)
        return 1;
    qint64 messages = 0, deferred = 0, differing = 0;
    for (auto it = whole->cbegin(); it != whole->cend(); ++it) {
        const QList<MailMessage> got = restored.state.accountMessages.value(it.key());
        if (got.size() != it.value().size())
            ++differing;
        for (qsizetype i = 0; i < std::min(got.size(), it.value().size()); ++i) {
            const MailMessage &a = got[i], &b = it.value()[i];
            ++messages;
            deferred += a.rawBody.isDeferred();
            const bool same = a.folder == b.folder && a.mailbox == b.mailbox && a.uid == b.uid && a.sender == b.sender
                              && a.senderEmail == b.senderEmail && a.subject == b.subject && a.preview == b.preview
                              && a.body == b.body && a.htmlBody == b.htmlBody
                              && a.rawBody.readOctets() == b.rawBody.readOctets()
                              && a.rawBody.toString() == b.rawBody.toString() && a.attachmentNames == b.attachmentNames
                              && a.time == b.time && a.receivedAt == b.receivedAt && a.unread == b.unread;
            differing += !same;
        }
    }
    runTask(store.persist(restored.state));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const bool savedAsEncoded = file.readAll() == encodeAccountMessageCache(*whole);
    std::printf("verified %lld messages (%lld sources left in the cache file): %lld differing; the save wrote %s\n",
                messages, deferred, differing,
                savedAsEncoded ? "exactly the encoding of the records" : "SOMETHING ELSE than the encoding of the records");
    return differing == 0 && savedAsEncoded ? 0 : 2;
}

int childBaseline(const QString &dir)
{
    const long before = peakRssKiB();
    const double cpuBefore = cpuMs();
    const double systemBefore = systemCpuMs();
    const long faultsBefore = minorFaults();
    QElapsedTimer timer;
    timer.start();
    QFile file(accountMessageCacheFile(dir));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%.1f %ld %ld %lld %.1f %ld %.1f\n", ms, before, peakRssKiB(), qint64(document.object().size()),
                cpuMs() - cpuBefore, minorFaults() - faultsBefore, systemCpuMs() - systemBefore);
    return 0;
}

struct ChildFigures {
    double ms = 0;
    long startKiB = 0;
    long peakKiB = 0;
    qint64 count = 0;
    double cpu = 0;
    long peakWithSaveKiB = 0;  // restore children only
    double saveMs = 0;
    long faults = 0;  // minor page faults of the measured part
    double systemCpu = 0;  // the system part of cpu
    double userCpu() const { return cpu - systemCpu; }
};

ChildFigures runChild(const QString &mode, const QString &dir)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {mode, dir});
    child.waitForFinished(-1);
    ChildFigures f;
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() == 9) {
        f.peakWithSaveKiB = parts[5].toLong();
        f.saveMs = parts[6].toDouble();
        f.faults = parts[7].toLong();
        f.systemCpu = parts[8].toDouble();
    } else if (parts.size() == 7) {
        f.faults = parts[5].toLong();
        f.systemCpu = parts[6].toDouble();
    }
    if (parts.size() == 7 || parts.size() == 9) {
        f.cpu = parts[4].toDouble();
        f.ms = parts[0].toDouble();
        f.startKiB = parts[1].toLong();
        f.peakKiB = parts[2].toLong();
        f.count = parts[3].toLongLong();
    } else {
        std::fprintf(stderr, "child %s failed: %s\n", qPrintable(mode), child.readAllStandardError().constData());
    }
    return f;
}


double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each figure's own median over the rounds (not the figures of one round).
template <typename Figures>
Figures medianFigures(const QList<Figures> &rounds, std::initializer_list<double Figures::*> doubles,
                      std::initializer_list<long Figures::*> longs = {})
{
    Figures out = rounds.isEmpty() ? Figures() : rounds.first();
    const auto of = [&rounds](auto member) {
        QList<double> values;
        for (const Figures &f : rounds)
            values.append(double(f.*member));
        return median(values);
    };
    for (const auto member : doubles)
        out.*member = of(member);
    for (const auto member : longs)
        out.*member = long(of(member));
    return out;
}

ChildFigures medianChild(const QList<ChildFigures> &rounds)
{
    return medianFigures(rounds, {&ChildFigures::ms, &ChildFigures::cpu, &ChildFigures::saveMs, &ChildFigures::systemCpu},
                         {&ChildFigures::startKiB, &ChildFigures::peakKiB, &ChildFigures::peakWithSaveKiB,
                          &ChildFigures::faults});
}

SaveFigures medianSave(const QList<SaveFigures> &rounds)
{
    return medianFigures(rounds, {&SaveFigures::ms, &SaveFigures::cpu, &SaveFigures::uiThreadCpu,
                                  &SaveFigures::longestStallMs, &SaveFigures::userCpu, &SaveFigures::systemCpu,
                                  &SaveFigures::longestStallBusyMs, &SaveFigures::allocStalls,
                                  &SaveFigures::directScans});
}

// "a, b, c" of one figure over the rounds, to show the spread.
template <typename Figures, typename Value>
QByteArray perRound(const QList<Figures> &rounds, const Value &value)
{
    QByteArray out;
    for (const Figures &f : rounds) {
        if (!out.isEmpty())
            out.append(", ");
        out.append(QByteArray::number(double(value(f)), 'f', 1));
    }
    return out;
}

// The figures of one size that the summary sets side by side (medians over the rounds).
struct SizeFigures {
    int count = 0;
    double fileMiB = 0;
    ChildFigures baseline;
    ChildFigures defaultHeapBaseline;  // the baseline with the C library's default heap settings
    ChildFigures restore;
    SaveFigures first, second, third;
};

SizeFigures measureSize(int count, const QString &dirPath, int rounds)
{
    SizeFigures out;
    out.count = count;
    std::printf("\n=== %d messages ===\ngenerating %d messages...\n", count, count);
    std::fflush(stdout);
    SavedState state;
    state.accounts = {QStringLiteral("bench@example.com")};
    state.activeAccount = state.accounts.first();
    state.passwords.insert(QStringLiteral("bench@example.com"), QStringLiteral("pw"));
    state.messages = makeMessages(count);
    state.cacheDirectory = dirPath + QStringLiteral("/cache");

    const double idleStall = idleStallMs(2000, false);
    const double busyStall = idleStallMs(2000, true);
    qint64 fileBytes = 0;
    qint64 prefsBytes = 0;
    QList<SaveFigures> firsts, seconds, thirds;
    for (int round = 0; round < rounds; ++round) {
        // A fresh store knows no encoded message: its first save encodes every
        // one. Each round starts without files, as the first one did, so that
        // its first save neither reads back nor replaces the files of the last.
        QFile::remove(dirPath + QStringLiteral("/preferences.json"));
        QFile::remove(accountMessageCacheFile(*state.cacheDirectory));
        auto credentials = std::make_shared<FakeCredentialStore>();
        SavedStateStore store(optionsFor(dirPath), credentials);
        firsts.append(timedSave(store, state));
        // One message changes (moved to another folder), the rest stay as they were.
        const QString folder = round % 2 == 0 ? QStringLiteral("Arquivo") : QStringLiteral("Lixeira");
        state.messages[count / 2] = state.messages[count / 2].copyWith({.folder = folder});
        seconds.append(timedSave(store, state));
        thirds.append(timedSave(store, state));
        fileBytes = QFileInfo(accountMessageCacheFile(*state.cacheDirectory)).size();
        prefsBytes = QFileInfo(dirPath + QStringLiteral("/preferences.json")).size();
    }
    state = SavedState();  // the children measure on a quiet machine
    // The saves leave hundreds of megabytes of the files to be written out:
    // written now, not while the first children run.
    ::sync();

    // The children of a round run in turn, starting one further each round,
    // so that none of them always comes first after the saves.
    const QString cacheDir = dirPath + QStringLiteral("/cache");
    QList<ChildFigures> baselines, defaultHeapBaselines, restores;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
            case 0: baselines.append(runChild(QStringLiteral("--child-baseline"), cacheDir)); break;
            case 1:
                defaultHeapBaselines.append(runChild(QStringLiteral("--child-baseline-default-heap"), cacheDir));
                break;
            case 2: restores.append(runChild(QStringLiteral("--child-restore"), dirPath)); break;
            }
        }
    }
    out.first = medianSave(firsts);
    out.second = medianSave(seconds);
    out.third = medianSave(thirds);
    out.baseline = medianChild(baselines);
    out.defaultHeapBaseline = medianChild(defaultHeapBaselines);
    out.restore = medianChild(restores);
    const ChildFigures &baseline = out.baseline;
    const ChildFigures &restore = out.restore;

    const double fileMiB = fileBytes / 1048576.0;
    out.fileMiB = fileMiB;
    std::printf("cache file: %.1f MiB (%d messages); preferences file: %.1f MiB (holds the active list too)\n",
                fileMiB, count, prefsBytes / 1048576.0);
    std::printf("event loop with no save running: longest stall %.2f ms; with one busy worker thread: %.2f ms "
                "(scheduling noise of this machine)\n",
                idleStall, busyStall);
    std::printf("medians of %d rounds:\n", rounds);
    const auto saveLine = [](const char *name, const SaveFigures &f, const QList<SaveFigures> &each) {
        std::printf("%-38s wall %8.1f ms, processor %8.1f ms (user %.1f, system %.1f; UI thread %.1f ms in all, timer "
                    "ticks included), longest event-loop stall %.2f ms\n",
                    name, f.ms, f.cpu, f.userCpu, f.systemCpu, f.uiThreadCpu, f.longestStallMs);
        std::printf("%-38s   per round: processor %s ms; longest stall %s ms, of which the UI thread was busy %s ms\n",
                    "", perRound(each, [](const SaveFigures &s) { return s.cpu; }).constData(),
                    perRound(each, [](const SaveFigures &s) { return s.longestStallMs; }).constData(),
                    perRound(each, [](const SaveFigures &s) { return s.longestStallBusyMs; }).constData());
        std::printf("%-38s   machine-wide while it ran: %s allocations reclaiming memory themselves, %s pages "
                    "scanned for it\n",
                    "", perRound(each, [](const SaveFigures &s) { return s.allocStalls; }).constData(),
                    perRound(each, [](const SaveFigures &s) { return s.directScans; }).constData());
    };
    saveLine("save, first (every message encoded):", out.first, firsts);
    saveLine("save after one change:", out.second, seconds);
    saveLine("save, nothing changed:", out.third, thirds);
    std::printf("baseline: read + QJsonDocument parse of the cache file: wall %8.1f ms, processor %8.1f ms "
                "(system %.1f ms, user %.1f ms), peak RSS %.1f MiB (%.2fx file), %ld page faults\n",
                baseline.ms, baseline.cpu, baseline.systemCpu, baseline.userCpu(), baseline.peakKiB / 1024.0,
                baseline.peakKiB / 1024.0 / fileMiB, baseline.faults);
    std::printf("the same baseline with the C library's default heap settings: processor %8.1f ms (system %.1f ms, "
                "user %.1f ms), peak RSS %.1f MiB, %ld page faults; restore/that baseline: processor %.2fx\n",
                out.defaultHeapBaseline.cpu, out.defaultHeapBaseline.systemCpu, out.defaultHeapBaseline.userCpu(),
                out.defaultHeapBaseline.peakKiB / 1024.0, out.defaultHeapBaseline.faults,
                restore.cpu / out.defaultHeapBaseline.cpu);
    std::printf("restore (%lld messages, repairs included): wall %8.1f ms (%.2fx baseline), processor %8.1f ms "
                "(%.2fx baseline; system %.1f ms, user %.1f ms: %.2fx the baseline's user time), peak RSS %.1f MiB "
                "(%.2fx file, %.2fx baseline peak; process start %.1f MiB), %ld page faults\n",
                restore.count, restore.ms, restore.ms / baseline.ms, restore.cpu, restore.cpu / baseline.cpu,
                restore.systemCpu, restore.userCpu(), restore.userCpu() / baseline.userCpu(),
                restore.peakKiB / 1024.0, restore.peakKiB / 1024.0 / fileMiB, double(restore.peakKiB) / baseline.peakKiB,
                restore.startKiB / 1024.0, restore.faults);
    QByteArray pairedRatios;
    for (qsizetype r = 0; r < std::min(restores.size(), baselines.size()); ++r) {
        if (!pairedRatios.isEmpty())
            pairedRatios.append(", ");
        pairedRatios.append(QByteArray::number(restores[r].cpu / baselines[r].cpu, 'f', 2));
    }
    std::printf("  per round: restore processor %s ms (system %s), baseline %s ms (system %s), default-heap baseline "
                "%s ms; restore/baseline processor %s\n",
                perRound(restores, [](const ChildFigures &f) { return f.cpu; }).constData(),
                perRound(restores, [](const ChildFigures &f) { return f.systemCpu; }).constData(),
                perRound(baselines, [](const ChildFigures &f) { return f.cpu; }).constData(),
                perRound(baselines, [](const ChildFigures &f) { return f.systemCpu; }).constData(),
                perRound(defaultHeapBaselines, [](const ChildFigures &f) { return f.cpu; }).constData(),
                pairedRatios.constData());
    std::printf("restore followed by one save of everything restored: save wall %8.1f ms, peak RSS %.1f MiB "
                "(%.2fx file)\n",
                restore.saveMs, restore.peakWithSaveKiB / 1024.0, restore.peakWithSaveKiB / 1024.0 / fileMiB);
    std::fflush(stdout);
    return out;
}

void printSummary(const QList<SizeFigures> &sizes)
{
    if (sizes.isEmpty())
        return;
    std::printf("\nPer message, medians (restore: processor and wall time, peak RSS above the process start; first "
                "save: processor time, and its user and system parts), and the ratio to the first size:\n");
    const SizeFigures &ref = sizes.first();
    const auto perMessage = [](double total, int count) { return total * 1000.0 / count; };
    const auto kib = [](const ChildFigures &f) { return double(f.peakKiB - f.startKiB); };
    for (const SizeFigures &s : sizes) {
        const double cpu = perMessage(s.restore.cpu, s.count), wall = perMessage(s.restore.ms, s.count);
        const double mem = kib(s.restore) / s.count, save = perMessage(s.first.cpu, s.count);
        const double saveUser = perMessage(s.first.userCpu, s.count), saveSystem = perMessage(s.first.systemCpu, s.count);
        const double refCpu = perMessage(ref.restore.cpu, ref.count), refWall = perMessage(ref.restore.ms, ref.count);
        const double refMem = kib(ref.restore) / ref.count, refSave = perMessage(ref.first.cpu, ref.count);
        const double refSaveUser = perMessage(ref.first.userCpu, ref.count);
        const double refSaveSystem = perMessage(ref.first.systemCpu, ref.count);
        std::printf("%6d: restore %7.1f us CPU (%.2fx), %7.1f us wall (%.2fx), %6.1f KiB (%.2fx); save %7.1f us CPU "
                    "(%.2fx; user %.1f us (%.2fx), system %.1f us (%.2fx)); restore/baseline CPU %.2fx, wall %.2fx "
                    "(restore/default-heap baseline CPU %.2fx); "
                    "peak %.2fx file, with one save %.2fx file; longest save stall %.1f ms\n",
                    s.count, cpu, cpu / refCpu, wall, wall / refWall, mem, mem / refMem, save, save / refSave,
                    saveUser, saveUser / refSaveUser, saveSystem, saveSystem / refSaveSystem,
                    s.restore.cpu / s.baseline.cpu, s.restore.ms / s.baseline.ms,
                    s.restore.cpu / s.defaultHeapBaseline.cpu, s.restore.peakKiB / 1024.0 / s.fileMiB,
                    s.restore.peakWithSaveKiB / 1024.0 / s.fileMiB,
                    std::max({s.first.longestStallMs, s.second.longestStallMs, s.third.longestStallMs}));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The heap the application runs with (src/app/main.cpp), for this process
    // and its children; one baseline child runs with the C library's defaults.
    if (!(argc == 3 && std::strcmp(argv[1], "--child-baseline-default-heap") == 0))
        restartWithHugePageHeap(argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--child-restore"))
        return childRestore(args[2], true);
    if (args.size() == 3 && args[1] == QLatin1String("--child-restore-only"))  // for profiling the restore alone
        return childRestore(args[2], false);
    if (args.size() == 3 && args[1] == QLatin1String("--verify-restore"))  // DIR as kept by --dir
        return childVerify(args[2]);
    if (args.size() == 3
        && (args[1] == QLatin1String("--child-baseline") || args[1] == QLatin1String("--child-baseline-default-heap")))
        return childBaseline(args[2]);
    QList<int> counts = {10000};
    int rounds = 3;
    QTemporaryDir temporary;
    QString workDir = temporary.path();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--messages")) {
            counts.clear();
            for (const QString &part : args[i + 1].split(QLatin1Char(','), Qt::SkipEmptyParts))
                counts.append(part.toInt());
        } else if (args[i] == QLatin1String("--pairs")) {
            rounds = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--dir")) {  // keep the files there (for profiling)
            workDir = args[i + 1];
        }
    }
    QList<SizeFigures> sizes;
    for (const int count : counts) {
        if (count > 0)
            sizes.append(measureSize(count, workDir, rounds));
    }
    printSummary(sizes);
    return 0;
}
