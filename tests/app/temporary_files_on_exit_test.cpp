// The real application leaves nothing in the temporary folder when it is
// ended by the signals a desktop session or a terminal sends, and a start
// takes away what a killed instance left without touching a running one's.

#include "support/test_certificates.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The tests run the real binary as a child process whose TMPDIR is a test directory, so whatever
// it leaves can be listed. waitForInstanceFolder polls until the child has written its certificate
// bundle; only then is a signal sent, and tavrimailEntries shows what remains once the process has
// ended. One test repeats this for three signals, the other kills an instance outright and starts
// two more in the same directory.
QStringList tavrimailEntries(const QString &directory)
{
    // QDir::System is needed to list sockets, and the pattern is wider than the instance folder's
    // name so that loose files count too.
    return QDir(directory).entryList({QStringLiteral("tavrimail*")},
                                     QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The instance folder of a started application, once its certificate bundle
// is written (the composition is built by then).
QString waitForInstanceFolder(const QString &temporary, const QStringList &ignored = {})
{
    // After 60 seconds the result is an empty string, which the callers assert against.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        for (const QString &name : QDir(temporary).entryList({QStringLiteral("tavrimail-run-*")}, QDir::Dirs)) {
            // A killed instance's folder still holds its bundle and would otherwise match at once.
            if (ignored.contains(name)) continue;
            const QDir folder(QDir(temporary).filePath(name));
            if (!folder.entryList({QStringLiteral("tavrimail-ca-*.pem")}, QDir::Files).isEmpty()) return name;
        }
        QThread::msleep(50);
    }
    return {};
}

class RunningApplication {
public:
    RunningApplication(const QString &temporary, const QString &profile)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        // A separate profile for each process keeps the user's own data out, and lets two
        // instances run together instead of one waking the other.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), profile);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), profile);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));  // no keyring: it fails at once
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // start() does not wait for the process, so the tests call waitForStarted before they
        // signal it.
        process.start(QStringLiteral(TAVRIMAIL_BINARY),
                      {QStringLiteral("--extra-ca"), TestCertificates::shared().caPath()});
    }
    ~RunningApplication()
    {
        // A failed ASSERT leaves the test early; this still ends the child, before the temporary
        // directories declared ahead of it are removed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    // Call only while the process runs: processId() is 0 otherwise, and kill() with 0 signals the
    // test's own process group.
    void signal(int number) { ::kill(static_cast<pid_t>(process.processId()), number); }

    QProcess process;
};

} // namespace

class TemporaryFilesOnSignal : public testing::TestWithParam<int> {};

TEST_P(TemporaryFilesOnSignal, NothingIsLeftAndTheProcessEndsByThatSignal)
{
    QTemporaryDir temporary;
    QTemporaryDir profile;
    RunningApplication application(temporary.path(), profile.path());
    ASSERT_TRUE(application.process.waitForStarted(10000));
    ASSERT_FALSE(waitForInstanceFolder(temporary.path()).isEmpty());

    application.signal(GetParam());
    ASSERT_TRUE(application.process.waitForFinished(30000));
    // Qt reports CrashExit for a process ended by a signal, so cleaning up and then exiting
    // normally would fail here.
    EXPECT_EQ(application.process.exitStatus(), QProcess::CrashExit) << "ended by the signal, as sent";
    EXPECT_EQ(tavrimailEntries(temporary.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, TemporaryFilesOnSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int> &info) {
                             switch (info.param) {
                             case SIGTERM: return std::string("sigterm");
                             case SIGINT: return std::string("sigint");
                             // SIGHUP is the only value left for the default branch.
                             default: return std::string("sighup");
                             }
                         });

TEST(TemporaryFilesAtStart, AKilledInstancesFolderGoesARunningOnesStays)
{
    QTemporaryDir temporary;
    QTemporaryDir killedProfile;
    QTemporaryDir runningProfile;
    QTemporaryDir nextProfile;

    QString killedFolder;
    {
        RunningApplication killed(temporary.path(), killedProfile.path());
        ASSERT_TRUE(killed.process.waitForStarted(10000));
        killedFolder = waitForInstanceFolder(temporary.path());
        ASSERT_FALSE(killedFolder.isEmpty());
        // SIGKILL cannot be caught, so the process has no chance to clean up and its folder stays
        // for the next start to find.
        killed.signal(SIGKILL);
        ASSERT_TRUE(killed.process.waitForFinished(10000));
    }
    ASSERT_TRUE(QFileInfo::exists(QDir(temporary.path()).filePath(killedFolder)));

    RunningApplication running(temporary.path(), runningProfile.path());
    ASSERT_TRUE(running.process.waitForStarted(10000));
    const QString runningFolder = waitForInstanceFolder(temporary.path(), {killedFolder});
    ASSERT_FALSE(runningFolder.isEmpty());
    // Checked without a further wait: the leftover must be gone by the time the new instance's
    // bundle is there.
    EXPECT_FALSE(QFileInfo::exists(QDir(temporary.path()).filePath(killedFolder)));

    // This third start meets a folder whose owner is alive, and must leave it in place.
    RunningApplication next(temporary.path(), nextProfile.path());
    ASSERT_TRUE(next.process.waitForStarted(10000));
    ASSERT_FALSE(waitForInstanceFolder(temporary.path(), {killedFolder, runningFolder}).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir(temporary.path()).filePath(runningFolder)));

    for (RunningApplication *application : {&running, &next}) {
        application->signal(SIGTERM);
        ASSERT_TRUE(application->process.waitForFinished(30000));
    }
    // Covers both instances' folders and anything the killed one left beside its own.
    EXPECT_EQ(tavrimailEntries(temporary.path()), QStringList());
}
