// Saves the cache file of a directory over and over, alternating two texts,
// until it is killed. Used by the test that kills a writer mid-save.

#include "storage/cache_file.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>

QByteArray crashTestCacheText(char fill)
{
    // Large enough that a write spans many system calls.
    return QByteArray("{\"text\":\"") + QByteArray(4 << 20, fill) + QByteArray("\"}");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    const QByteArray texts[2] = {crashTestCacheText('a'), crashTestCacheText('b')};
    for (unsigned round = 0;; ++round) {
        const auto outcome = cachefile::writeCacheFile(directory, {texts[round % 2]});
        if (!outcome.written) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(outcome.error));
            return 1;
        }
        if (round == 0) {
            std::puts("started");
            std::fflush(stdout);
        }
    }
}
