// Saves a changing state through the saved-state store, one step after
// another, until it is killed; prints "saved N" once step N is saved. It
// starts from what the files hold, so a killed run is continued by the next.
// Used by the journal's kill soak (scripts/kill-soak.sh).
//
// Usage: storage_journal_writer_helper PREFERENCES CACHE_DIRECTORY

#include "storage/saved_state.h"

#include "journal_steps.h"
#include "no_credentials.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

QCoro::Task<void> run(QString preferences, QString directory)
{
    SavedStateStoreOptions options;
    options.preferencesPath = preferences;
    options.journalFoldBytes = 256 << 10;
    options.journalFoldFactor = 1;
    SavedStateStore store(options, std::make_shared<NoCredentials>());
    QCoro::Task<RestoredState> restoring = store.restore();
    SavedState state = (co_await std::move(restoring)).state;
    if (state.accounts.isEmpty())
        state = journalsteps::startState(directory);
    for (;;) {
        const qint64 step = journalsteps::stepOf(state) + 1;
        journalsteps::applyStep(state, journalsteps::stepNumber(step));
        QCoro::Task<void> saving = store.persist(state);
        co_await std::move(saving);
        std::printf("saved %lld\n", static_cast<long long>(step));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PREFERENCES CACHE_DIRECTORY\n", argv[0]);
        return 2;
    }
    QCoro::Task<void> running = run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    return app.exec();
}
