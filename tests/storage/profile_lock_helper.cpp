// Takes the profile lock of a directory, says so, and holds it until killed.
// Used by the profile lock tests to leave a lock behind a killed process.

#include "storage/profile_lock.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROFILE_DIRECTORY\n", argv[0]);
        return 2;
    }
    ProfileLock lock(QString::fromLocal8Bit(argv[1]));
    const ProfileLock::Result result = lock.acquire();
    std::puts(result == ProfileLock::Result::acquired ? "locked" : "not locked");
    std::fflush(stdout);
    return app.exec();
}
