// Saves the cache file of a directory over and over, alternating two texts,
// until it is killed. Used by the test that kills a writer mid-save and by
// the thousand-kill soak (scripts/kill-soak.sh), which passes "messages" to
// save two real message caches instead of the plain filler texts.

#include "storage/cache_file.h"

#include "kill_test_texts.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

QByteArray crashTestCacheText(char fill)
{
    // Large enough that a write spans many system calls.
    return QByteArray("{\"text\":\"") + QByteArray(4 << 20, fill) + QByteArray("\"}");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool messages = argc == 3 && QByteArrayView(argv[2]) == "messages";
    if (argc != 2 && !messages) {
        std::fprintf(stderr, "usage: %s DIRECTORY [messages]\n", argv[0]);
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    const QByteArray texts[2] = {messages ? killTestCacheText(killTestOldCount) : crashTestCacheText('a'),
                                 messages ? killTestCacheText(killTestNewCount) : crashTestCacheText('b')};
    QElapsedTimer firstSave;
    firstSave.start();
    for (unsigned round = 0;; ++round) {
        const auto outcome = cachefile::writeCacheFile(directory, {texts[round % 2]});
        if (!outcome.written) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(outcome.error));
            return 1;
        }
        if (round == 0) {
            // The soak picks its kill moments from the length of one save.
            std::printf("started %lld\n", static_cast<long long>(firstSave.elapsed()));
            std::fflush(stdout);
        }
    }
}
