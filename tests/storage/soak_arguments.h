#pragma once

// The command line the two kill soaks share: HELPER DIRECTORY KILLS SECONDS [SEED].

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <cstdio>
#include <optional>

struct SoakArguments {
    QString helper;
    QString directory;
    int wantedKills = 0;
    qint64 seconds = 0;
    quint32 seed = 0;
};

// Prints the usage and answers nothing when arguments are missing; the seed
// is drawn at random when none is given.
inline std::optional<SoakArguments> readSoakArguments(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s HELPER DIRECTORY KILLS SECONDS [SEED]\n", argv[0]);
        return std::nullopt;
    }
    SoakArguments arguments;
    arguments.helper = QString::fromLocal8Bit(argv[1]);
    arguments.directory = QString::fromLocal8Bit(argv[2]);
    arguments.wantedKills = QByteArray(argv[3]).toInt();
    arguments.seconds = QByteArray(argv[4]).toLongLong();
    arguments.seed = argc > 5 ? QByteArray(argv[5]).toUInt() : QRandomGenerator::system()->generate();
    return arguments;
}
