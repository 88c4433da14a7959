// Kills a process that saves the message cache over and over with SIGKILL at
// random moments, a given number of times, and checks after every kill that
// the cache file holds the whole old or the whole new text and that the
// restore reads back every message of it. Run by scripts/kill-soak.sh; not
// part of the test run (it takes minutes).
//
// Usage: storage_kill_soak HELPER DIRECTORY KILLS SECONDS [SEED]

#include "storage/cache_file.h"
#include "storage/saved_state_codec.h"
#include "storage/stored_message.h"

#include "kill_test_texts.h"
#include "soak_arguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

QSet<QString> serverKeys(const AccountMessageLists &lists)
{
    QSet<QString> keys;
    for (const QList<MailMessage> &messages : lists) {
        for (const MailMessage &message : messages)
            keys.insert(mailMessageServerKey(message));
    }
    return keys;
}

qsizetype messageCount(const AccountMessageLists &lists)
{
    qsizetype count = 0;
    for (const QList<MailMessage> &messages : lists)
        count += messages.size();
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<SoakArguments> arguments = readSoakArguments(argc, argv);
    if (!arguments) return 2;
    const QString helper = arguments->helper;
    const QString directory = arguments->directory;
    const int wantedKills = arguments->wantedKills;
    const qint64 seconds = arguments->seconds;
    const quint32 seed = arguments->seed;
    QRandomGenerator random(seed);

    const QByteArray oldText = killTestCacheText(killTestOldCount);
    const QByteArray newText = killTestCacheText(killTestNewCount);
    const QSet<QString> oldKeys = serverKeys(decodeAccountMessageCacheUtf8(oldText));
    const QSet<QString> newKeys = serverKeys(decodeAccountMessageCacheUtf8(newText));
    if (oldKeys.size() != killTestOldCount || newKeys.size() != killTestNewCount) {
        std::fprintf(stderr, "the test texts do not read back whole\n");
        return 2;
    }
    QDir().mkpath(directory);
    std::printf("seed %u, cache texts %lld and %lld bytes\n", seed, static_cast<long long>(oldText.size()),
                static_cast<long long>(newText.size()));

    int kills = 0, torn = 0, lost = 0, sawOld = 0, sawNew = 0, leftoverTemporaries = 0;
    QElapsedTimer clock;
    clock.start();
    while (kills < wantedKills && clock.elapsed() < seconds * 1000) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(helper, {directory, QStringLiteral("messages")});
        if (!writer.waitForStarted(10000) || !writer.waitForReadyRead(60000)) {
            std::fprintf(stderr, "the writer did not finish its first save\n");
            return 1;
        }
        // "started <ms of one save>": kill anywhere within the next few saves.
        const int saveMs = std::max(1, writer.readAllStandardOutput().trimmed().split(' ').value(1).toInt());
        QThread::usleep(random.bounded(quint32(saveMs) * 3000u));
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished(10000);
        ++kills;

        QFile file(accountMessageCacheFile(directory));
        const QByteArray now = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        if (now != oldText && now != newText) {
            ++torn;
            std::fprintf(stderr, "kill %d: the cache file is neither text (%lld bytes)\n", kills,
                         static_cast<long long>(now.size()));
        }
        // The restore's own path: the file reader, then the cache decoder.
        const cachefile::ReadOutcome read = cachefile::readCacheFile(directory, cachefile::Utf8Check::byParser);
        bool wellFormed = false;
        const AccountMessageLists restored = decodeAccountMessageCacheUtf8(read.text, &wellFormed);
        const QSet<QString> keys = serverKeys(restored);
        if (!wellFormed || (keys != oldKeys && keys != newKeys) || messageCount(restored) != keys.size()) {
            ++lost;
            std::fprintf(stderr, "kill %d: the restore read %lld messages\n", kills,
                         static_cast<long long>(messageCount(restored)));
        }
        (keys == newKeys ? sawNew : sawOld) += 1;

        // A killed save leaves its temporary file; count them and clear them,
        // or a thousand kills would fill the disk.
        const QStringList temporaries =
            QDir(directory).entryList({cacheFileName + QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
        leftoverTemporaries += int(temporaries.size());
        for (const QString &name : temporaries)
            QFile::remove(QDir(directory).filePath(name));
    }
    std::printf("kills %d, torn files %d, lost restores %d, old text %d, new text %d, "
                "temporary files left by kills %d, %.1f s\n",
                kills, torn, lost, sawOld, sawNew, leftoverTemporaries, clock.elapsed() / 1000.0);
    return torn == 0 && lost == 0 && kills > 0 ? 0 : 1;
}
