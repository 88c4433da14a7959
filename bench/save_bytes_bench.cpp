// Bytes the saved-state store writes to disk (write_bytes of /proc/self/io,
// and the bytes handed to write() as wchar) for:
//   - one change after a cache of N messages was saved: a move, a removal
//     with its marker, a sent copy;
//   - a first synchronisation of N messages: pages of 20 merged in front of
//     the list and saved one after another, as the controller does, with the
//     ratio to the bytes of the messages' sources (what a fetch brings).
// Only the store's public interface is used, so the same file builds against
// an older version of the store for a side-by-side measurement.
//
//   save_bytes_bench [--changes N[,N...]] [--sync N[,N...]] [--dir DIR]
// (default: --changes 10000,50000 --sync 1000,10000)

#include "storage/saved_state.h"
#include "storage/secure_credential_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Accepts passwords without storing them and returns none, so credentials add nothing to the
// counted bytes.
class NoCredentials : public CredentialStore {
public:
    QCoro::Task<bool> writePassword(QString, QString) override { co_return true; }
    QCoro::Task<QMap<QString, QString>> readPasswords(QStringList) override { co_return {}; }
    QCoro::Task<void> deletePassword(QString) override { co_return; }
};

// Running totals for the whole process; a figure for one save is the difference between two
// readings.
struct IoCounters {
    qint64 writeBytes = 0;
    qint64 wchar = 0;
};

IoCounters ioNow()
{
    IoCounters io;
    QFile file(QStringLiteral("/proc/self/io"));
    // If the file cannot be opened both counters stay 0, and so do the differences taken from
    // them.
    if (!file.open(QIODevice::ReadOnly))
        return io;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The 12 and 6 below are the lengths of the prefixes, colon included. Matching from the
        // start of the line keeps cancelled_write_bytes from being read as write_bytes.
        if (line.startsWith("write_bytes:"))
            io.writeBytes = line.mid(12).trimmed().toLongLong();
        else if (line.startsWith("wchar:"))
            io.wchar = line.mid(6).trimmed().toLongLong();
    }
    return io;
}

// About 9 KB of Portuguese mail per message, as the measured mailboxes had.
MailMessage benchMessage(qint64 uid)
{
    static const QString paragraph = QStringLiteral(
        "Prezados, segue em anexo o relatório trimestral de operações com as observações da diretoria sobre "
        "a execução orçamentária, os prazos de entrega e as próximas reuniões de acompanhamento. ");
    QString text;
    // Repeats the paragraph until the text reaches 8,000 characters; the accented letters make its
    // UTF-8 form longer than that.
    while (text.size() < 8000)
        text += paragraph;
    MailMessage m;
    m.folder = QStringLiteral("Entrada");
    m.mailbox = QStringLiteral("INBOX");
    m.uid = uid;
    m.sender = QStringLiteral("João Araújo");
    m.senderEmail = QStringLiteral("joao@example.com");
    m.subject = QStringLiteral("Relatório nº %1").arg(uid);
    m.preview = text.left(180);
    m.body = text.left(2000);
    // Holds one character per octet of the source: the UTF-8 bytes are widened as Latin-1, so "é"
    // becomes two characters. This makes rawBody.size() a byte count, which measureSync relies on
    // when it adds up what was fetched.
    m.rawBody = QString::fromLatin1(QStringLiteral("From: joao@example.com\nSubject: Relatorio %1\nDate: Tue, 02 Jan 2024 "
                                                   "10:00:00 +0000\nContent-Type: text/plain; charset=utf-8\n\n")
                                        .arg(uid)
                                        .toLatin1()
                                    + text.toUtf8());
    m.time = QStringLiteral("10:00");
    m.receivedAt = QStringLiteral("2024-01-02T10:00:00.000Z");
    m.unread = true;
    return m;
}

// Puts the cache below dir, as optionsFor does with the preferences file, so removing dir removes
// both.
SavedState baseState(const QString &dir)
{
    SavedState s;
    s.accounts = {QStringLiteral("bench@example.com")};
    s.activeAccount = s.accounts.first();
    s.cacheDirectory = dir + QStringLiteral("/cache");
    return s;
}

SavedStateStoreOptions optionsFor(const QString &dir)
{
    SavedStateStoreOptions options;
    options.preferencesPath = dir + QStringLiteral("/preferences.json");
    return options;
}

// What one save, or a run of saves, added to the counters, with the wall time in milliseconds.
struct Written {
    qint64 writeBytes = 0;
    qint64 wchar = 0;
    double ms = 0;
};

// Blocks until the store's coroutine has finished, so the second reading comes after the save. The
// counters belong to the process, so anything else writing in the meantime would be counted too.
Written measuredSave(SavedStateStore &store, const SavedState &state)
{
    const IoCounters before = ioNow();
    QElapsedTimer wall;
    wall.start();
    QCoro::waitFor(store.persist(state));
    const IoCounters after = ioNow();
    return {after.writeBytes - before.writeBytes, after.wchar - before.wchar, wall.nsecsElapsed() / 1e6};
}

void printWritten(const char *what, const Written &w)
{
    std::printf("  %-44s write_bytes %12lld (%9.3f MiB), wchar %12lld, wall %8.1f ms\n", what,
                static_cast<long long>(w.writeBytes), w.writeBytes / 1048576.0, static_cast<long long>(w.wchar), w.ms);
    std::fflush(stdout);
}

// Measures three small changes after a full save, all through one store. The directory is deleted
// before and after, so dir must hold nothing worth keeping.
void measureChanges(int count, const QString &dir)
{
    std::printf("one change after a saved cache of %d messages:\n", count);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    SavedState state = baseState(dir);
    // UIDs fall from count to 1, so the message at index i has UID count - i. With 10,000 messages
    // the move below touches UID 5000.
    for (int i = count; i >= 1; --i)
        state.messages.append(benchMessage(i));
    {
        // The block destroys the store before its directory is removed, so whatever it still
        // writes on closing has somewhere to go.
        SavedStateStore store(optionsFor(dir), std::make_shared<NoCredentials>());
        printWritten("first save (everything)", measuredSave(store, state));
        state.messages[count / 2] = state.messages[count / 2].copyWith({.folder = QStringLiteral("Arquivo")});
        printWritten("a move", measuredSave(store, state));
        // The UID must be read before removeAt: afterwards the same index holds the next message.
        // With 10,000 messages the index is 3333 and the marker reads "inbox|6667".
        state.locallyDeletedUids[QStringLiteral("bench@example.com")].insert(
            QStringLiteral("inbox|%1").arg(state.messages[count / 3].uid));
        state.messages.removeAt(count / 3);
        printWritten("a removal", measuredSave(store, state));
        // UID 0 lies outside the range 1 to count, so the sent copy does not repeat the UID of a
        // cached message.
        MailMessage sent = benchMessage(0).copyWith({.folder = QStringLiteral("Enviados")});
        state.messages.append(sent);
        printWritten("a sent copy (one new message of ~9 KB)", measuredSave(store, state));
    }
    QDir(dir).removeRecursively();
}

// Grows one state page by page and saves the whole state after each page, so the total shows how
// the cost of saving rises with the list. The close is kept as a separate figure.
void measureSync(int count, const QString &dir)
{
    std::printf("first synchronisation of %d messages, pages of 20, a save after each:\n", count);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    SavedState state = baseState(dir);
    qint64 fetched = 0;
    Written total;
    Written close;
    {
        // Held in an optional so that reset() can destroy the store at a chosen point, between two
        // counter readings.
        std::optional<SavedStateStore> store;
        store.emplace(optionsFor(dir), std::make_shared<NoCredentials>());
        QElapsedTimer wall;
        wall.start();
        for (int top = count; top > 0; top -= 20) {
            QList<MailMessage> page;
            // The lower bound stops at 0, which shortens the last page when count is not a
            // multiple of 20: 45 messages give UIDs 45 to 26, 25 to 6 and 5 to 1.
            for (int uid = top; uid > std::max(0, top - 20); --uid) {
                page.append(benchMessage(uid));
                fetched += page.last().rawBody.size();
            }
            state.messages.append(page);  // older pages follow, highest UID first
            const Written w = measuredSave(*store, state);
            total.writeBytes += w.writeBytes;
            total.wchar += w.wchar;
        }
        // Taken from the outer clock, so this time includes generating the messages as well as
        // saving them; the byte totals come from the saves alone.
        total.ms = wall.nsecsElapsed() / 1e6;
        const IoCounters before = ioNow();
        QElapsedTimer closing;
        closing.start();
        // The store's close, measured apart: with a journal it writes everything whole once.
        store.reset();
        const IoCounters after = ioNow();
        close = {after.writeBytes - before.writeBytes, after.wchar - before.wchar, closing.nsecsElapsed() / 1e6};
    }
    std::printf("  fetched (the sources): %lld bytes (%.1f MiB)\n", static_cast<long long>(fetched), fetched / 1048576.0);
    printWritten("all the saves of the synchronisation", total);
    printWritten("closing the store afterwards", close);
    // Divides bytes written by bytes of source: 18 MB written for 9 MB fetched prints as 2.00x.
    // The second figure of each pair adds the close.
    std::printf("  written / fetched: %.2fx during the synchronisation, %.2fx with the close (write_bytes); "
                "%.2fx, %.2fx (wchar)\n",
                double(total.writeBytes) / fetched, double(total.writeBytes + close.writeBytes) / fetched,
                double(total.wchar) / fetched, double(total.wchar + close.wchar) / fetched);
    std::fflush(stdout);
    QDir(dir).removeRecursively();
}

// Turns "1000,10000" into two sizes. Empty parts are dropped, so a doubled or trailing comma adds
// no entry.
QList<int> sizes(const QString &list)
{
    QList<int> out;
    for (const QString &n : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.append(n.toInt());
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> changes = {10000, 50000};
    QList<int> syncs = {1000, 10000};
    QString dir;
    const QStringList args = app.arguments();
    // Options are read in pairs of name and value. A last name without a value is ignored, and an
    // unknown name is skipped with its value.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--changes"))
            changes = sizes(args[i + 1]);
        else if (args[i] == QLatin1String("--sync"))
            syncs = sizes(args[i + 1]);
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    // Removed with its contents when main returns. On a memory-backed temporary directory
    // write_bytes does not grow, as nothing reaches a disk; --dir selects another place.
    QTemporaryDir temporary;
    if (dir.isEmpty())
        dir = temporary.path();
    // The measurements delete the directory they are given, so they get subdirectories and a path
    // passed with --dir is not itself removed.
    for (const int n : changes)
        measureChanges(n, dir + QStringLiteral("/changes"));
    for (const int n : syncs)
        measureSync(n, dir + QStringLiteral("/sync"));
    return 0;
}
