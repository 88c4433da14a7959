// A first synchronisation of N messages from a Dovecot on loopback, through
// the real mailbox controller, IMAP client and saved-state store, in a
// profile of its own: what it costs in time and in bytes written to disk.
//
// For each size the benchmark fills a fresh user's maildir directly (much
// faster than APPEND) with realistic Portuguese mail of about 9 KB, logs in
// as the account form does (the last seven days), hands the first page to
// the controller and lets the controller synchronise page after page until
// the end-of-synchronisation snack bar. It then moves one message to the
// archive and waits for that save, and closes the store. Reported:
//   - wall time of the synchronisation, and the sum of its server
//     conversations and of the pauses between pages (the floor it could reach);
//   - bytes the process wrote during it (/proc/self/io write_bytes: what
//     reached the block layer; wchar: every write call) and the bytes it
//     fetched (the sum of the stored sources' sizes), with their ratio;
//   - the bytes written by the one move after the synchronisation, and by
//     closing the store after it (the application quitting).
//
//   sync_write_bench [--messages N[,N...]] [--cache-directory]
//
// (default 1000,10000; 50000 is the long mode, run by hand.) Without
// --cache-directory the profile is a new user's: no cache directory chosen,
// the lists live in the preferences file. With it, the cache file
// "tavrimail-cache.json" goes to a directory of the profile, chosen before
// the account is added.
//
// The Dovecot server is the integration tests' (scripts/dovecot-test-server.sh),
// started for the run and stopped at its end. The profile and the server's
// files live under the system's temporary directory, which must be a real
// disk for write_bytes to mean anything.

#include "controller/controller_fakes.h"
#include "controller/saved_state_mailbox_storage.h"
#include "imap/imap_authenticator.h"
#include "support/dovecot_test_server.h"
#include "support/fake_credential_store.h"
#include "support/mail_corpus.h"
#include "text/huge_page_heap.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoro/QCoroTimer>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The counters of /proc/self/io this benchmark reads.
struct ProcessIo {
    qint64 writeBytes = 0;           // reached (or will reach) the block layer
    qint64 cancelledWriteBytes = 0;  // dirty pages dropped before write-back (a file replaced in time)
    qint64 wchar = 0;                // passed to write calls
};

ProcessIo readProcessIo()
{
    QFile file(QStringLiteral("/proc/self/io"));
    ProcessIo io;
    if (!file.open(QIODevice::ReadOnly)) return io;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray key = line.left(colon);
        const qint64 value = line.mid(colon + 1).trimmed().toLongLong();
        if (key == "write_bytes") io.writeBytes = value;
        else if (key == "cancelled_write_bytes") io.cancelledWriteBytes = value;
        else if (key == "wchar") io.wchar = value;
    }
    return io;
}

ProcessIo operator-(const ProcessIo &after, const ProcessIo &before)
{
    return {after.writeBytes - before.writeBytes, after.cancelledWriteBytes - before.cancelledWriteBytes,
            after.wchar - before.wchar};
}

double megabytes(qint64 bytes)
{
    return double(bytes) / 1e6;
}

// The real client, timed: each conversation's wall time and what it fetched.
struct TimedImapClient : ImapClient {
    std::shared_ptr<TavriImapAuthenticator> real;
    double conversationSeconds = 0;
    int conversations = 0;
    qint64 fetchedSourceOctets = 0;
    qint64 fetchedMessages = 0;

    explicit TimedImapClient(ImapConnectionOptions options)
        : real(std::make_shared<TavriImapAuthenticator>(std::move(options)))
    {
    }

    QCoro::Task<TavriLoginResult> login(TavriLoginRequest request) override
    {
        const std::shared_ptr<TavriImapAuthenticator> client = real;
        const Clock::time_point start = Clock::now();
        TavriLoginResult result = co_await client->login(std::move(request));
        conversationSeconds += secondsSince(start);
        ++conversations;
        for (const MailMessage &message : result.messages) fetchedSourceOctets += message.rawBody.size();
        fetchedMessages += result.messages.size();
        co_return result;
    }
};

// The real storage, watched: how many saves are under way, and their time.
struct WatchedStorage : MailboxStorage {
    std::shared_ptr<SavedStateMailboxStorage> real;
    int savesUnderWay = 0;
    int saves = 0;
    double saveSeconds = 0;

    explicit WatchedStorage(std::shared_ptr<SavedStateMailboxStorage> storage) : real(std::move(storage)) {}

    QCoro::Task<RestoredState> restore() override { return real->restore(); }
    QCoro::Task<void> persist(SavedState snapshot) override { return real->persist(std::move(snapshot)); }
    QCoro::Task<void> persistSnapshot(MailboxSnapshot snapshot) override
    {
        const std::shared_ptr<SavedStateMailboxStorage> storage = real;
        ++savesUnderWay;
        ++saves;
        const Clock::time_point start = Clock::now();
        co_await storage->persistSnapshot(std::move(snapshot));
        saveSeconds += secondsSince(start);
        --savesUnderWay;
    }
    QCoro::Task<void> deletePassword(QString account) override { return real->deletePassword(std::move(account)); }
    QCoro::Task<bool> saveCacheDirectoryAccess(QString directory) override
    {
        return real->saveCacheDirectoryAccess(std::move(directory));
    }
    QCoro::Task<bool> isCacheDirectoryWritable(QString directory) override
    {
        return real->isCacheDirectoryWritable(std::move(directory));
    }
};

void waitUntil(const std::function<bool()> &done)
{
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// The integration tests' Dovecot, started for this run.
class DovecotForRun {
public:
    bool start()
    {
        if (!m_state.isValid()) return false;
        if (!runScript(QStringLiteral("start"))) return false;
        m_server = DovecotTestServer::fromStateDirectory(m_state.path());
        QFile env(m_state.filePath(QStringLiteral("server.env")));
        if (env.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : env.readAll().split('\n')) {
                if (line.startsWith("MAIL_ROOT=")) m_mailRoot = QString::fromUtf8(line.mid(10));
                if (line.startsWith("MAIL_OWNER=")) m_mailOwner = QString::fromUtf8(line.mid(11));
            }
        }
        m_started = m_server.isRunning() && !m_mailRoot.isEmpty();
        return m_started;
    }
    ~DovecotForRun()
    {
        if (m_started) runScript(QStringLiteral("stop"));
    }

    const DovecotTestServer &server() const { return m_server; }
    QString maildirOf(const QString &user) const { return m_mailRoot + QLatin1Char('/') + user; }
    QString mailOwner() const { return m_mailOwner; }

private:
    bool runScript(const QString &action)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral(TAVRI_SOURCE_DIR "/scripts/dovecot-test-server.sh"), {action, m_state.path()});
        return script.waitForFinished(60'000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    }

    QTemporaryDir m_state;
    DovecotTestServer m_server;
    QString m_mailRoot;
    QString m_mailOwner;
    bool m_started = false;
};

bool giveTo(const QString &path, uid_t uid, gid_t gid)
{
    return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

// Writes `count` messages into the user's INBOX maildir as unread mail that
// arrived over the last hours (newest last), owned by the server's mail user.
bool fillInbox(const DovecotForRun &dovecot, const QString &user, int count, qint64 &wireOctets)
{
    static const QList<CorpusMail> pool = generateMailCorpusOfSize(240, 9000, 32);
    const QString maildir = dovecot.maildirOf(user);
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (const passwd *owner = ::getpwnam(qPrintable(dovecot.mailOwner()))) {
        uid = owner->pw_uid;
        gid = owner->pw_gid;
    }
    for (const char *sub : {"", "/cur", "/new", "/tmp"}) {
        const QString path = maildir + QLatin1String(sub);
        if (!QDir().mkpath(path) || !giveTo(path, uid, gid)) return false;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    wireOctets = 0;
    for (int i = 0; i < count; ++i) {
        QByteArray wire = pool[i % pool.size()].wire;
        const QByteArray number = QByteArray::number(i + 1);
        wire.replace("Message-ID: <", "Message-ID: <" + number + ".");
        wire.replace("\r\nSubject: ", "\r\nSubject: [" + number + "] ");
        const qint64 arrived = now - (count - i) * 3;
        const QString path = maildir + QStringLiteral("/new/%1.M%2P1.bench").arg(arrived).arg(i + 1);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(wire) != wire.size()) return false;
        file.close();
        const timeval times[2] = {{time_t(arrived), 0}, {time_t(arrived), 0}};
        if (::utimes(QFile::encodeName(path).constData(), times) != 0 || !giveTo(path, uid, gid)) return false;
        wireOctets += wire.size();
    }
    return true;
}

struct SyncFigures {
    int count = 0;
    qint64 wireOctets = 0;
    qint64 fetchedMessages = 0;
    qint64 fetchedSourceOctets = 0;
    double wallSeconds = 0;
    double conversationSeconds = 0;
    double pauseSeconds = 0;
    double saveSeconds = 0;
    int conversations = 0;
    int saves = 0;
    ProcessIo syncWrites;
    ProcessIo moveWrites;
    double moveSeconds = 0;
    ProcessIo closeWrites;  // what the store writes as the application quits
    QString endText;
    bool ok = false;
};

std::optional<SyncFigures> synchroniseOnce(const DovecotForRun &dovecot, int count, bool withCacheDirectory)
{
    SyncFigures figures;
    figures.count = count;
    const QString user = QStringLiteral("sync-%1-%2@tavri.test").arg(count).arg(QCoreApplication::applicationPid());
    if (!dovecot.server().resetUser(user) || !fillInbox(dovecot, user, count, figures.wireOctets)) {
        std::fprintf(stderr, "could not prepare the mailbox of %d messages\n", count);
        return std::nullopt;
    }
    ::sync();  // the mailbox's own writes are not this run's

    QTemporaryDir profile;
    FakeHomeScreen screen;
    auto credentials = std::make_shared<FakeCredentialStore>();
    SavedStateStoreOptions options;
    options.preferencesPath = profile.filePath(QStringLiteral("tavrimail.json"));
    auto savedState = std::make_shared<SavedStateStore>(options, credentials);
    auto storage = std::make_shared<WatchedStorage>(std::make_shared<SavedStateMailboxStorage>(savedState, credentials));
    auto imap = std::make_shared<TimedImapClient>(dovecot.server().connectionOptions());
    MailboxControllerServices services;
    services.screen = &screen;
    services.imapClient = imap;
    services.mailSender = std::make_shared<FakeMailSender>();
    services.storage = storage;
    services.pause = [&figures](std::chrono::milliseconds duration) -> QCoro::Task<void> {
        const Clock::time_point start = Clock::now();
        co_await QCoro::sleepFor(duration);
        figures.pauseSeconds += secondsSince(start);
    };
    auto owned = std::make_unique<MailboxController>(std::move(services));
    MailboxController &controller = *owned;
    controller.initState();
    waitUntil([&] { return controller.restored(); });
    if (withCacheDirectory) {
        const QString directory = profile.filePath(QStringLiteral("cache"));
        QDir().mkpath(directory);
        QCoro::waitFor(controller.changeCacheDirectory(directory));
    }
    waitUntil([&] { return storage->savesUnderWay == 0; });
    storage->saves = 0;
    storage->saveSeconds = 0;

    // As the account form: the first page, then the controller takes over.
    const ProcessIo before = readProcessIo();
    const Clock::time_point start = Clock::now();
    TavriLoginRequest request;
    request.email = user;
    request.password = DovecotTestServer::password;
    request.settings = dovecot.server().accountSettings();
    request.syncPeriodDays = 7;
    const TavriLoginResult first = QCoro::waitFor(imap->login(request));
    if (!first.success) {
        std::fprintf(stderr, "login failed: %s\n", qPrintable(first.message));
        return std::nullopt;
    }
    controller.addAccount(first);
    screen.finishFrame();  // the frame after the account sheet closes starts the synchronisation
    waitUntil([&] { return !controller.syncing() && !screen.snacks.isEmpty(); });
    figures.wallSeconds = secondsSince(start);
    waitUntil([&] { return storage->savesUnderWay == 0; });
    figures.syncWrites = readProcessIo() - before;
    figures.endText = screen.snackTexts().last();
    figures.conversationSeconds = imap->conversationSeconds;
    figures.conversations = imap->conversations;
    figures.fetchedMessages = imap->fetchedMessages;
    figures.fetchedSourceOctets = imap->fetchedSourceOctets;
    figures.saves = storage->saves;
    figures.saveSeconds = storage->saveSeconds;

    // One later change: a message of the inbox moves to the archive.
    const MessageList &messages = controller.state().messages;
    if (messages.isEmpty()) return figures;
    const MessageRef moved = messages[messages.size() / 2];
    const ProcessIo beforeMove = readProcessIo();
    const Clock::time_point moveStart = Clock::now();
    controller.moveMessage(moved, FolderNames::archive);
    waitUntil([&] { return storage->savesUnderWay == 0; });
    figures.moveSeconds = secondsSince(moveStart);
    figures.moveWrites = readProcessIo() - beforeMove;

    // The application quits: the controller and the store go.
    const ProcessIo beforeClose = readProcessIo();
    owned.reset();
    storage.reset();
    savedState.reset();
    figures.closeWrites = readProcessIo() - beforeClose;
    figures.ok = figures.fetchedMessages >= count;
    return figures;
}

void report(const SyncFigures &f, bool withCacheDirectory)
{
    const double floor = f.conversationSeconds + f.pauseSeconds;
    const double fetched = double(std::max<qint64>(f.fetchedSourceOctets, 1));
    std::printf("\n== %d messages (%s) ==\n", f.count,
                withCacheDirectory ? "cache file in a chosen directory" : "new profile, lists in the preferences");
    std::printf("  mailbox: %.1f MB on the server; fetched %lld messages, %.1f MB of sources in %d conversations%s\n",
                megabytes(f.wireOctets), qlonglong(f.fetchedMessages), megabytes(f.fetchedSourceOctets),
                f.conversations, f.ok ? "" : "  (FEWER THAN IN THE MAILBOX)");
    std::printf("  end: \"%s\"\n", qPrintable(f.endText));
    std::printf("  wall time            %9.2f s\n", f.wallSeconds);
    std::printf("  server conversations %9.2f s\n", f.conversationSeconds);
    std::printf("  pauses between pages %9.2f s\n", f.pauseSeconds);
    std::printf("  wall / (conversations + pauses) = %.2fx\n", f.wallSeconds / std::max(floor, 1e-9));
    std::printf("  saves: %d, %.2f s in all (awaited one after another by the pages)\n", f.saves, f.saveSeconds);
    std::printf("  written: write_bytes %.1f MB (cancelled %.1f MB), wchar %.1f MB\n",
                megabytes(f.syncWrites.writeBytes), megabytes(f.syncWrites.cancelledWriteBytes),
                megabytes(f.syncWrites.wchar));
    std::printf("  written / fetched: write_bytes %.1fx, wchar %.1fx\n", double(f.syncWrites.writeBytes) / fetched,
                double(f.syncWrites.wchar) / fetched);
    std::printf("  one move after the sync: write_bytes %.2f MB (cancelled %.2f MB), wchar %.2f MB, %.2f s\n",
                megabytes(f.moveWrites.writeBytes), megabytes(f.moveWrites.cancelledWriteBytes),
                megabytes(f.moveWrites.wchar), f.moveSeconds);
    std::printf("  closing the store after the move: write_bytes %.2f MB, wchar %.2f MB\n",
                megabytes(f.closeWrites.writeBytes), megabytes(f.closeWrites.wchar));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // The heap the application runs with (src/app/main.cpp); a GLIBC_TUNABLES
    // of the caller's own is kept instead.
    restartWithHugePageHeap(argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption messagesOption(QStringLiteral("messages"),
                                            QStringLiteral("Mailbox sizes to synchronise, comma-separated."),
                                            QStringLiteral("N[,N...]"), QStringLiteral("1000,10000"));
    const QCommandLineOption cacheOption(QStringLiteral("cache-directory"),
                                         QStringLiteral("Keep the cache file in a chosen directory of the profile."));
    parser.addOption(messagesOption);
    parser.addOption(cacheOption);
    parser.process(app);

    std::vector<int> counts;
    for (const QString &part : parser.value(messagesOption).split(QLatin1Char(','))) {
        if (const int n = part.trimmed().toInt(); n > 0) counts.push_back(n);
    }
    if (counts.empty()) {
        std::fprintf(stderr, "--messages: no size given\n");
        return 2;
    }
    const bool withCacheDirectory = parser.isSet(cacheOption);

    DovecotForRun dovecot;
    if (!dovecot.start()) {
        std::fprintf(stderr, "the Dovecot test server did not start\n");
        return 1;
    }
    int failures = 0;
    for (const int count : counts) {
        const std::optional<SyncFigures> figures = synchroniseOnce(dovecot, count, withCacheDirectory);
        if (!figures) {
            ++failures;
            continue;
        }
        report(*figures, withCacheDirectory);
        if (!figures->ok) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
