// Kills a process that saves a changing state through the saved-state store
// (journal appends and whole writes alike) with SIGKILL at random moments,
// and checks after every kill that a restart finds exactly the state of the
// last save acknowledged before the kill, or of the one in flight: never an
// older one (lost) and never one that was not saved (torn). Run by
// scripts/kill-soak.sh; not part of the test run.
//
// Usage: storage_journal_kill_soak HELPER DIRECTORY KILLS SECONDS [SEED]

#include "storage/saved_state.h"

#include "journal_steps.h"
#include "no_credentials.h"
#include "soak_arguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <QCoro/QCoroTask>

#include <csignal>
#include <cstdio>

namespace {

// The checker's own copy of the states the writer goes through.
class Model {
public:
    explicit Model(QString directory) : directory_(std::move(directory)), state_(journalsteps::startState(directory_)) {}
    QByteArray formAt(qint64 step)
    {
        if (step < journalsteps::stepOf(state_))
            state_ = journalsteps::startState(directory_);
        while (journalsteps::stepOf(state_) < step)
            journalsteps::applyStep(state_, journalsteps::stepNumber(journalsteps::stepOf(state_) + 1));
        return journalsteps::storedForm(state_);
    }

private:
    QString directory_;
    SavedState state_;
};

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
    const QString preferences = directory + QStringLiteral("/config/preferences.json");
    const QString cache = directory + QStringLiteral("/cache");
    QDir().mkpath(directory);
    std::printf("journal soak, seed %u\n", seed);

    Model model(cache);
    int kills = 0, torn = 0, lost = 0, inFlight = 0;
    qint64 acked = 0;
    QElapsedTimer clock;
    clock.start();
    while (kills < wantedKills && clock.elapsed() < seconds * 1000) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(helper, {preferences, cache});
        if (!writer.waitForStarted(10000) || !writer.waitForReadyRead(60000)) {
            std::fprintf(stderr, "the writer did not finish its first save\n");
            return 1;
        }
        QThread::usleep(random.bounded(150000u));
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished(10000);
        ++kills;
        const QList<QByteArray> lines = writer.readAllStandardOutput().trimmed().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("saved "))
                acked = std::max(acked, line.mid(6).toLongLong());
        }

        SavedStateStoreOptions options;
        options.preferencesPath = preferences;
        options.foldWhenClosing = false;  // the files stay as the kill left them
        SavedStateStore store(options, std::make_shared<NoCredentials>());
        const RestoredState restored = QCoro::waitFor(store.restore());
        const qint64 found = journalsteps::stepOf(restored.state);
        if (found < acked) {
            ++lost;
            std::fprintf(stderr, "kill %d: step %lld saved, the restart found step %lld\n", kills,
                         static_cast<long long>(acked), static_cast<long long>(found));
        } else if (found > acked + 1 || journalsteps::storedForm(restored.state) != model.formAt(found)) {
            ++torn;
            std::fprintf(stderr, "kill %d: the restart found a state never saved (step %lld)\n", kills,
                         static_cast<long long>(found));
        } else if (found == acked + 1) {
            ++inFlight;
        }
        acked = std::max(acked, found);
    }
    std::printf("kills %d, steps saved %lld, torn restarts %d, lost saves %d, in-flight saves found %d, %.1f s\n",
                kills, static_cast<long long>(acked), torn, lost, inFlight, clock.elapsed() / 1000.0);
    return torn == 0 && lost == 0 && kills > 0 ? 0 : 1;
}
