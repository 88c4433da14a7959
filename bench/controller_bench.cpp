// The mailbox controller's UI-thread operations on a large active account:
// selecting a folder, moving a message (which also takes the snapshot handed
// to storage), keeping a composer's draft while typing, filtering a folder with a common query, a rare query and a
// query that matches nothing (with the folder's search signatures made, as
// after a restore), a search page's first query (which looks the signatures
// up), the rare query before any signature is made, making the
// signatures (off the user-interface thread in the application), merging one
// synchronisation page into the list, and putting a restored state in place.
//
// Baseline, measured in the same run at each size: a plain deep copy of the
// message list. Each operation is reported with its time, its ratio to the
// baseline and its time per message; the budget is 50 ms per operation.
//
//   controller_bench [--messages=N[,N...]] [--default-heap] [google-benchmark flags]
//
// (default: 10000,25000,50000; TAVRI_BENCH_MESSAGES gives the same list.)
// Like the application, the benchmark runs with one heap arena backed by huge
// pages (text/huge_page_heap.h); --default-heap keeps the C library's
// defaults instead.

#include "controller/controller_fakes.h"
#include "controller/message_merging.h"
#include "controller/message_search_index.h"
#include "controller/saved_state_mailbox_storage.h"
#include "sending/composer_draft.h"
#include "support/fake_credential_store.h"
#include "support/mail_corpus.h"
#include "text/huge_page_heap.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double budgetMs = 50;

const QStringList words = {
    QStringLiteral("relatório"), QStringLiteral("reunião"),  QStringLiteral("proposta"),
    QStringLiteral("orçamento"), QStringLiteral("contrato"), QStringLiteral("entrega"),
    QStringLiteral("fatura"),    QStringLiteral("projeto"),  QStringLiteral("equipe"),
    QStringLiteral("cliente"),   QStringLiteral("prazo"),    QStringLiteral("atualização")};

QString paragraph(int seed, int wordCount)
{
    QString text;
    for (int i = 0; i < wordCount; ++i) {
        if (i) text += QLatin1Char(' ');
        text += words[(seed * 7 + i * 13) % words.size()];
    }
    return text;
}

// `count` messages: inbox mostly, some archived, spam and sent; bodies of a
// few hundred words and raw sources from the realistic corpus.
QList<MailMessage> largeAccount(int count)
{
    static const QList<CorpusMail> corpus = generateMailCorpusOfSize(60, 12000, 3);
    QList<MailMessage> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qint64 uid = count - i;
        MailMessage m = fetchedMessage(uid, i % 10 == 9 ? QStringLiteral("Junk") : QStringLiteral("INBOX"));
        if (i % 10 == 3) m.folder = FolderNames::archive;
        m.subject = QStringLiteral("Assunto %1 sobre %2").arg(uid).arg(words[i % words.size()]);
        const QString body = paragraph(i, 150 + i % 200);
        m.body = body;
        m.preview = body.left(180) + QStringLiteral("...");
        m.rawBody = corpus[i % corpus.size()].octetText();
        m.attachmentNames = i % 5 == 0 ? QStringList{QStringLiteral("anexo-%1.pdf").arg(uid)} : QStringList{};
        messages.append(std::move(m));
    }
    return messages;
}

// One size at a time is kept: the benchmarks run size by size.
const QList<MailMessage> &accountMessages(int count)
{
    static int heldCount = -1;
    static QList<MailMessage> held;
    if (heldCount != count) {
        held.clear();
        held = largeAccount(count);
        heldCount = count;
    }
    return held;
}

struct LoadedController {
    ControllerHarness h;
    explicit LoadedController(int count)
    {
        h.restoreAccounts({QStringLiteral("ana@example.com")}, {{"ana@example.com", accountMessages(count)}});
    }
};

MailFolder folderNamed(const QString &name)
{
    for (const MailFolder &folder : MailFolder::all())
        if (folder.name == name) return folder;
    return {};
}

// Bytes handed out by the allocator (glibc), for the index's memory.
std::size_t heapInUse()
{
#if defined(__GLIBC__)
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}

int countOf(const benchmark::State &state)
{
    return int(state.range(0));
}

void BM_BaselineCopyOfTheList(benchmark::State &state)
{
    const QList<MailMessage> &messages = accountMessages(countOf(state));
    for (auto _ : state) {
        QList<MailMessage> copy = messages;
        copy.detach();
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_SelectFolder(benchmark::State &state)
{
    LoadedController loaded(countOf(state));
    const MailFolder archive = folderNamed(FolderNames::archive);
    const MailFolder inbox = folderNamed(FolderNames::inbox);
    bool toArchive = true;
    for (auto _ : state) {
        loaded.h.controller->selectFolder(toArchive ? archive : inbox);
        // What the list then shows.
        benchmark::DoNotOptimize(loaded.h.controller->folderMessages().size());
        benchmark::DoNotOptimize(loaded.h.controller->folderCounts().size());
        toArchive = !toArchive;
    }
}

// A storage that keeps each snapshot as handed over (the test fake turns
// every snapshot into a SavedState of copied records, which is its own work).
struct SnapshotKeepingStorage : FakeMailboxStorage {
    QList<MailboxSnapshot> handedOver;
    QCoro::Task<void> persistSnapshot(MailboxSnapshot snapshot) override
    {
        handedOver.append(std::move(snapshot));
        co_return;
    }
};

// A controller over an active account of `count` messages whose storage
// keeps each snapshot as handed over.
struct SnapshotController {
    FakeHomeScreen screen;
    std::shared_ptr<SnapshotKeepingStorage> storage = std::make_shared<SnapshotKeepingStorage>();
    std::unique_ptr<MailboxController> controller;

    explicit SnapshotController(int count)
    {
        storage->toRestore.state.accounts = {QStringLiteral("ana@example.com")};
        storage->toRestore.state.activeAccount = QStringLiteral("ana@example.com");
        storage->toRestore.state.accountMessages.insert(QStringLiteral("ana@example.com"), accountMessages(count));
        storage->toRestore.state.messages = accountMessages(count);
        MailboxControllerServices services;
        services.screen = &screen;
        services.imapClient = std::make_shared<FakeMailServer>();
        services.mailSender = std::make_shared<FakeMailSender>();
        services.storage = storage;
        controller = std::make_unique<MailboxController>(std::move(services));
        controller->initState();
    }
};

void BM_MoveMessage(benchmark::State &state)
{
    const int count = countOf(state);
    SnapshotController loaded(count);
    MailboxController &controller = *loaded.controller;
    bool toArchive = true;
    for (auto _ : state) {
        const MessageRef middle = controller.state().messages[count / 2];
        controller.moveMessage(middle, toArchive ? FolderNames::archive : FolderNames::inbox);
        benchmark::DoNotOptimize(controller.folderMessages().size());
        state.PauseTiming();
        loaded.storage->handedOver.clear();
        state.ResumeTiming();
        toArchive = !toArchive;
    }
}

// What the composer does each time it keeps its draft while the user types
// (a text of a few thousand characters that grows by one key): the draft's
// record built from what it holds, put in place of the one kept before, and
// the snapshot handed to storage.
void BM_KeepDraftWhileTyping(benchmark::State &state)
{
    SnapshotController loaded(countOf(state));
    ComposerDraft draft{QStringLiteral("bruno@example.com, carla@example.com"), QStringLiteral("Relatório"),
                        paragraph(3, 400), {QStringLiteral("/home/ana/Documentos/planilha.csv")}, false, QString()};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    MessageRef kept;
    for (auto _ : state) {
        draft.body += QLatin1Char('a');
        kept = loaded.controller->keepDraft(kept, draftMessage(draft, QStringLiteral("ana@example.com"), now));
        state.PauseTiming();
        loaded.storage->handedOver.clear();
        state.ResumeTiming();
    }
}

// The same move with the test fake behind the controller, which copies every
// record of each snapshot into a SavedState.
void BM_MoveMessageWithCopyingFake(benchmark::State &state)
{
    const int count = countOf(state);
    LoadedController loaded(count);
    bool toArchive = true;
    for (auto _ : state) {
        const MessageRef middle = loaded.h.state().messages[count / 2];
        loaded.h.controller->moveMessage(middle, toArchive ? FolderNames::archive : FolderNames::inbox);
        benchmark::DoNotOptimize(loaded.h.controller->folderMessages().size());
        state.PauseTiming();
        loaded.h.storage->persisted.clear();
        state.ResumeTiming();
        toArchive = !toArchive;
    }
}

// The same move with the real saved-state store behind the controller: the
// time is what the UI thread spends before the save goes on off the thread.
void BM_MoveMessageWithSavedStateStore(benchmark::State &state)
{
    const int count = countOf(state);
    QTemporaryDir directory;
    FakeHomeScreen screen;
    auto credentials = std::make_shared<FakeCredentialStore>();
    SavedStateStoreOptions options;
    options.preferencesPath = directory.filePath(QStringLiteral("prefs.json"));
    auto savedState = std::make_shared<SavedStateStore>(options, credentials);
    MailboxControllerServices services;
    services.screen = &screen;
    services.imapClient = std::make_shared<FakeMailServer>();
    services.mailSender = std::make_shared<FakeMailSender>();
    services.storage = std::make_shared<SavedStateMailboxStorage>(savedState, credentials);
    MailboxController controller(std::move(services));
    TavriLoginResult login = FakeMailServer::successfulPage(accountMessages(count));
    login.email = QStringLiteral("ana@example.com");
    login.password = QStringLiteral("senha");
    controller.addAccount(login);
    const auto settle = [&] {
        // Lets the saves started so far finish.
        QCoro::waitFor(controller.changeCacheDirectory(std::nullopt));
    };
    settle();
    bool toArchive = true;
    for (auto _ : state) {
        const MessageRef middle = controller.state().messages[count / 2];
        controller.moveMessage(middle, toArchive ? FolderNames::archive : FolderNames::inbox);
        state.PauseTiming();
        settle();
        state.ResumeTiming();
        toArchive = !toArchive;
    }
}

// The search page's filter, query after query: the folder's signatures were
// made off the thread after the restore, as in the application, and looked
// up by the page's first query (see BM_FirstQueryOfASearch).
void filterBenchmark(benchmark::State &state, const QString &query)
{
    LoadedController loaded(countOf(state));
    MessageSearchIndex::shared().waitUntilPrepared();
    FolderSearch search(loaded.h.controller->folderMessages());
    search.filter(query);
    qsizetype found = 0;
    for (auto _ : state) {
        const MessageList matches = search.filter(query);
        found = matches.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

void BM_FilterFolderWithQuery(benchmark::State &state)
{
    filterBenchmark(state, QStringLiteral("  Orçamento "));
}

// One message of the folder matches, by an attachment name.
void BM_FilterFolderWithRareQuery(benchmark::State &state)
{
    filterBenchmark(state, QStringLiteral("anexo-%1.pdf").arg(countOf(state) / 2));
}

// Nothing matches: every searched text is read to its end.
void BM_FilterFolderWithNoMatch(benchmark::State &state)
{
    filterBenchmark(state, QStringLiteral("orçamento aprovado"));
}

// A search page's first query that the signatures serve: the page looks its
// messages up in the index.
void BM_FirstQueryOfASearch(benchmark::State &state)
{
    LoadedController loaded(countOf(state));
    const MessageList shown = loaded.h.controller->folderMessages();
    MessageSearchIndex::shared().waitUntilPrepared();
    const QString query = QStringLiteral("anexo-%1.pdf").arg(countOf(state) / 2);
    for (auto _ : state) {
        FolderSearch search(shown);
        benchmark::DoNotOptimize(search.filter(query).size());
    }
}

// The rare query before any signature is made (a search started before the
// signatures of a freshly restored list are ready): every text is read, and
// the list is handed to the index's thread, whose work is waited for untimed.
// So is the end of each fresh index: the application's index lives as long
// as the program.
void BM_FilterFolderWithRareQueryUnprepared(benchmark::State &state)
{
    LoadedController loaded(countOf(state));
    const MessageList shown = loaded.h.controller->folderMessages();
    MessageSearchIndex::shared().waitUntilPrepared();
    const QString query = QStringLiteral("anexo-%1.pdf").arg(countOf(state) / 2);
    for (auto _ : state) {
        auto fresh = std::make_unique<MessageSearchIndex>();
        benchmark::DoNotOptimize(filterMailMessages(shown, query, *fresh).size());
        state.PauseTiming();
        fresh->waitUntilPrepared();
        fresh.reset();
        state.ResumeTiming();
    }
}

// Making the signatures of every message of the folder, as the index's own
// thread does after a restore (off the user-interface thread).
void BM_PrepareSearchIndex(benchmark::State &state)
{
    LoadedController loaded(countOf(state));
    const MessageList shown = loaded.h.controller->folderMessages();
    MessageSearchIndex::shared().waitUntilPrepared();
    double bytesPerMessage = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        MessageSearchIndex fresh;
        fresh.addMissing(shown);
        benchmark::DoNotOptimize(fresh.size());
        bytesPerMessage = double(heapInUse() - before) / double(shown.size());
    }
    state.counters["bytes/message"] = bytesPerMessage;
}

void BM_MergeOneSyncPage(benchmark::State &state)
{
    const int count = countOf(state);
    const MessageList held = toMessageList(accountMessages(count));
    MessageList page;
    for (int i = 0; i < 20; ++i) page.append(makeMessageRef(fetchedMessage(count + 1 + i)));
    for (auto _ : state) {
        const MessageList merged = mergeMailMessageLists(held, page);
        benchmark::DoNotOptimize(merged.size());
    }
}

// The restored state put in place when the start-up restore answers (the
// records are made shared, the inbox's first message selected).
void BM_ApplyRestoredState(benchmark::State &state)
{
    const QList<MailMessage> &messages = accountMessages(countOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        auto loaded = std::make_unique<ControllerHarness>();
        SavedState &saved = loaded->storage->toRestore.state;
        saved.accounts = {QStringLiteral("ana@example.com")};
        saved.activeAccount = saved.accounts.first();
        saved.accountMessages.insert(QStringLiteral("ana@example.com"), messages);
        saved.messages = messages;
        state.ResumeTiming();
        loaded->controller->initState();
        benchmark::DoNotOptimize(loaded->state().messages.size());
        state.PauseTiming();
        // The restore hands the list to the search index's own thread; a
        // restore happens once, so that work is let end before the next one.
        MessageSearchIndex::shared().waitUntilPrepared();
        loaded.reset();
        state.ResumeTiming();
    }
}

// What an operation's figure is held to.
enum class Judged {
    interaction,  // the user waits for it on the UI thread: the budget
    baseline,
    background,   // runs off the UI thread in the application: shown, not budgeted
    testDouble,   // includes a test fake's own work: shown for reference
};

struct Operation {
    const char *name;
    void (*run)(benchmark::State &);
    int iterations;  // 0: as many as the library chooses
    bool allThreads = false;  // runs helper threads: processor time of the whole process
    Judged judged = Judged::interaction;
};

const char *verdict(const Operation &op, double cpuMs, double realMs)
{
    switch (op.judged) {
    case Judged::baseline: return "baseline";
    case Judged::background: return "background (off the UI thread; no budget)";
    case Judged::testDouble: return "with the test fake's copying (reference; no budget)";
    case Judged::interaction: break;
    }
    return (op.allThreads ? realMs : cpuMs) <= budgetMs ? "within budget" : "OVER BUDGET";
}

const Operation operations[] = {
    {"BaselineCopyOfTheList", BM_BaselineCopyOfTheList, 0, false, Judged::baseline},
    {"SelectFolder", BM_SelectFolder, 0},
    {"MoveMessage", BM_MoveMessage, 0},
    {"MoveMessageWithCopyingFake", BM_MoveMessageWithCopyingFake, 0, false, Judged::testDouble},
    {"MoveMessageWithSavedStateStore", BM_MoveMessageWithSavedStateStore, 20},
    {"KeepDraftWhileTyping", BM_KeepDraftWhileTyping, 0},
    {"FilterFolderWithQuery", BM_FilterFolderWithQuery, 0, true},
    {"FilterFolderWithRareQuery", BM_FilterFolderWithRareQuery, 0, true},
    {"FilterFolderWithNoMatch", BM_FilterFolderWithNoMatch, 0, true},
    {"FirstQueryOfASearch", BM_FirstQueryOfASearch, 0, true},
    {"FilterFolderWithRareQueryUnprepared", BM_FilterFolderWithRareQueryUnprepared, 10, true},
    {"PrepareSearchIndex", BM_PrepareSearchIndex, 5, false, Judged::background},
    {"MergeOneSyncPage", BM_MergeOneSyncPage, 0},
    {"ApplyRestoredState", BM_ApplyRestoredState, 10},
};

// Keeps each run's times for the summary printed after the usual table.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    struct Figure {
        double realMs = 0;
        double cpuMs = 0;
    };
    std::map<int, std::map<std::string, Figure>> figures;  // count -> operation -> times

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // "Name/count[/iterations:k]"
            const std::string name = run.run_name.function_name;
            const int count = std::atoi(run.run_name.args.c_str());
            figures[count][name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
    }

    void printSummary() const
    {
        std::printf("\nPer size: processor time (wall time), ratio of processor times to the copy baseline of "
                    "the same size, processor time per message; budget %.0f ms per operation, on the processor "
                    "time, or for the filters (whose large searches use helper threads: their processor time "
                    "is that of the whole process) on the wall time. The index's preparation runs on its own "
                    "thread in the application, and the copying fake is a test double: neither is held to the "
                    "budget.\n",
                    budgetMs);
        for (const auto &[count, ops] : figures) {
            const auto base = ops.find("BaselineCopyOfTheList");
            const double baseCpu = base != ops.end() ? base->second.cpuMs : 0;
            std::printf("\n%d messages:\n", count);
            for (const Operation &op : operations) {
                const auto it = ops.find(op.name);
                if (it == ops.end())
                    continue;
                const Figure &f = it->second;
                std::printf("  %-32s %9.3f ms (%9.3f ms)  %7.2fx baseline  %8.3f us/message  %s\n", op.name,
                            f.cpuMs, f.realMs, baseCpu > 0 ? f.cpuMs / baseCpu : 0.0, f.cpuMs * 1000 / count,
                            verdict(op, f.cpuMs, f.realMs));
            }
        }
    }
};

std::vector<int> messageCounts(int &argc, char **argv)
{
    QByteArray list = qgetenv("TAVRI_BENCH_MESSAGES");
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--messages=", 11) == 0)
            list = QByteArray(argv[i] + 11);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    std::vector<int> counts;
    for (const QByteArray &part : list.split(',')) {
        if (const int n = part.trimmed().toInt(); n > 0)
            counts.push_back(n);
    }
    if (counts.empty())
        counts = {10000, 25000, 50000};
    return counts;
}

// Whether --default-heap was given (and takes it out of argv).
bool takeDefaultHeapFlag(int &argc, char **argv)
{
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--default-heap") == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    // The heap the application runs with (src/app/main.cpp), unless
    // --default-heap asks for the C library's default settings.
    if (!takeDefaultHeapFlag(argc, argv))
        restartWithHugePageHeap(argv);
    QCoreApplication app(argc, argv);
    const std::vector<int> counts = messageCounts(argc, argv);
    for (const int count : counts) {
        for (const Operation &op : operations) {
            auto *bench = benchmark::RegisterBenchmark(op.name, op.run)->Arg(count)->Unit(benchmark::kMillisecond);
            if (op.iterations > 0)
                bench->Iterations(op.iterations);
            if (op.allThreads)
                bench->MeasureProcessCPUTime()->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
