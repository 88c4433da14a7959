// The mailbox controller's UI-thread operations with 10,000 messages in the
// active account: selecting a folder, moving a message (which also takes the
// snapshot handed to storage) and filtering a folder with a query; plus
// merging one synchronisation page into the list.
//
// Baseline, measured in the same run: a plain deep copy of the 10,000-message
// list. Report each operation's time and its ratio to the baseline; the
// target is under 50 ms per operation.

#include "controller/controller_fakes.h"
#include "controller/message_merging.h"
#include "controller/saved_state_mailbox_storage.h"
#include "support/fake_credential_store.h"
#include "support/mail_corpus.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int messageCount = 10000;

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

// 10,000 messages: inbox mostly, some archived, spam and sent; bodies of a
// few hundred words and raw sources from the realistic corpus.
QList<MailMessage> largeAccount()
{
    static const QList<CorpusMail> corpus = generateMailCorpusOfSize(60, 12000, 3);
    QList<MailMessage> messages;
    messages.reserve(messageCount);
    for (int i = 0; i < messageCount; ++i) {
        const qint64 uid = messageCount - i;
        MailMessage m = fetchedMessage(uid, i % 10 == 9 ? QStringLiteral("Junk") : QStringLiteral("INBOX"));
        if (i % 10 == 3) m.folder = FolderNames::archive;
        m.subject = QStringLiteral("Assunto %1 sobre %2").arg(uid).arg(words[i % words.size()]);
        m.body = paragraph(i, 150 + i % 200);
        m.preview = m.body.left(180) + QStringLiteral("...");
        m.rawBody = corpus[i % corpus.size()].octetText();
        m.attachmentNames = i % 5 == 0 ? QStringList{QStringLiteral("anexo-%1.pdf").arg(uid)} : QStringList{};
        messages.append(std::move(m));
    }
    return messages;
}

const QList<MailMessage> &accountMessages()
{
    static const QList<MailMessage> messages = largeAccount();
    return messages;
}

struct LoadedController {
    ControllerHarness h;
    LoadedController() { h.restoreAccounts({QStringLiteral("ana@example.com")}, {{"ana@example.com", accountMessages()}}); }
};

MailFolder folderNamed(const QString &name)
{
    for (const MailFolder &folder : MailFolder::all())
        if (folder.name == name) return folder;
    return {};
}

void BM_BaselineCopyOfTheList(benchmark::State &state)
{
    const QList<MailMessage> &messages = accountMessages();
    for (auto _ : state) {
        QList<MailMessage> copy = messages;
        copy.detach();
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_BaselineCopyOfTheList)->Unit(benchmark::kMillisecond);

void BM_SelectFolder(benchmark::State &state)
{
    LoadedController loaded;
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
BENCHMARK(BM_SelectFolder)->Unit(benchmark::kMillisecond);

void BM_MoveMessage(benchmark::State &state)
{
    LoadedController loaded;
    bool toArchive = true;
    for (auto _ : state) {
        const MessageRef middle = loaded.h.state().messages[messageCount / 2];
        loaded.h.controller->moveMessage(middle, toArchive ? FolderNames::archive : FolderNames::inbox);
        benchmark::DoNotOptimize(loaded.h.controller->folderMessages().size());
        state.PauseTiming();
        loaded.h.storage->persisted.clear();
        state.ResumeTiming();
        toArchive = !toArchive;
    }
}
BENCHMARK(BM_MoveMessage)->Unit(benchmark::kMillisecond);

// The same move with the real saved-state store behind the controller: the
// time is what the UI thread spends before the save goes on off the thread.
void BM_MoveMessageWithSavedStateStore(benchmark::State &state)
{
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
    TavriLoginResult login = FakeMailServer::successfulPage(accountMessages());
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
        const MessageRef middle = controller.state().messages[messageCount / 2];
        controller.moveMessage(middle, toArchive ? FolderNames::archive : FolderNames::inbox);
        state.PauseTiming();
        settle();
        state.ResumeTiming();
        toArchive = !toArchive;
    }
}
BENCHMARK(BM_MoveMessageWithSavedStateStore)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FilterFolderWithQuery(benchmark::State &state)
{
    LoadedController loaded;
    const MessageList shown = loaded.h.controller->folderMessages();
    for (auto _ : state) {
        const MessageList found = filterMailMessages(shown, QStringLiteral("  Orçamento "));
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_FilterFolderWithQuery)->Unit(benchmark::kMillisecond);

void BM_FilterFolderWithRareQuery(benchmark::State &state)
{
    LoadedController loaded;
    const MessageList shown = loaded.h.controller->folderMessages();
    for (auto _ : state) {
        const MessageList found = filterMailMessages(shown, QStringLiteral("anexo-5000.pdf"));
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_FilterFolderWithRareQuery)->Unit(benchmark::kMillisecond);

void BM_MergeOneSyncPage(benchmark::State &state)
{
    const MessageList held = toMessageList(accountMessages());
    MessageList page;
    for (int i = 0; i < 20; ++i) page.append(makeMessageRef(fetchedMessage(messageCount + 1 + i)));
    for (auto _ : state) {
        const MessageList merged = mergeMailMessageLists(held, page);
        benchmark::DoNotOptimize(merged.size());
    }
}
BENCHMARK(BM_MergeOneSyncPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
