/*
 * Checks the restart decision as a plain function, then the restart itself through a probe
 * program. The probe is a separate process because exec replaces the running image and would take
 * the test runner with it. Each run starts from the system environment with the variables that
 * matter removed or set, so the developer's shell cannot change the outcome.
 */
#include "text/huge_page_heap.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

TEST(HugePageHeapStep, DecidesFromTheEnvironmentAndTheLibraryVersion)
{
    struct Case {
        const char *tunables, *marker, *version;
        HugePageHeapStep expected;
    };
    // Version parts must compare as numbers: "2.9" is older than "2.35" since 9 < 35, though it
    // sorts after it as text. Tunables that are set but empty still count as the user's own. In
    // the last row the marker outweighs the tunables.
    const Case cases[] = {
        {nullptr, nullptr, "2.36", HugePageHeapStep::Restart},
        {nullptr, nullptr, "2.35", HugePageHeapStep::Restart},
        {nullptr, nullptr, "3.0", HugePageHeapStep::Restart},
        {nullptr, nullptr, "2.34", HugePageHeapStep::Keep},  // no huge-page setting yet
        {nullptr, nullptr, "2.9", HugePageHeapStep::Keep},
        {nullptr, nullptr, nullptr, HugePageHeapStep::Keep},  // not glibc
        {nullptr, nullptr, "garbage", HugePageHeapStep::Keep},
        {"glibc.malloc.arena_max=4", nullptr, "2.36", HugePageHeapStep::Keep},  // the user's own
        {"", nullptr, "2.36", HugePageHeapStep::Keep},
        {"glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1", "1", "2.36", HugePageHeapStep::ClearAfterRestart},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hugePageHeapStep(c.tunables, c.marker, c.version), c.expected)
            << (c.tunables ? c.tunables : "(null)") << " / " << (c.marker ? c.marker : "(null)") << " / "
            << (c.version ? c.version : "(null)");
}

namespace {

QString runProbe(const QProcessEnvironment &environment)
{
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(HUGE_PAGE_HEAP_PROBE));
    // EXPECT, since ASSERT cannot be used in a function that returns a value; callers check the
    // line count before they index.
    EXPECT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0);
    return QString::fromUtf8(probe.readAllStandardOutput());
}

QProcessEnvironment environmentWithout(std::initializer_list<const char *> names)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : names)
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace

TEST(RestartWithHugePageHeap, RestartsOnceWithTheSettingsAndHidesThemFromChildren)
{
    const QString output = runProbe(environmentWithout({"GLIBC_TUNABLES", "TAVRIMAIL_HEAP_RESTARTED", "PROBE_FIRST_PID"}));
    // The same process (exec, not a new one) started a second time...
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    // The first image prints one line before exec, the second prints its own first-pid line and
    // then the report. Without a restart there would be two.
    ASSERT_EQ(lines.size(), 3) << output.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("first-pid=(none)"));
    // The first image stored its pid before exec, which keeps the pid, so the report must show the
    // same number.
    const QString firstPid = lines[1].mid(QStringLiteral("first-pid=").size());
    // ...with the heap settings in its starting environment, and without
    // them in the environment it passes on.
    EXPECT_EQ(lines[2], QStringLiteral("pid=%1 start-env=glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1 "
                                       "now-env=(none) marker=unset")
                            .arg(firstPid));
}

TEST(RestartWithHugePageHeap, LeavesTheUsersOwnSettingsAlone)
{
    QProcessEnvironment environment = environmentWithout({"TAVRIMAIL_HEAP_RESTARTED", "PROBE_FIRST_PID"});
    // insert replaces any value inherited from the shell, so this variable need not be removed
    // above.
    environment.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.arena_max=2"));
    const QStringList lines = runProbe(environment).split(u'\n', Qt::SkipEmptyParts);
    // Two lines mean that a single image printed both, so no exec took place.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("first-pid=(none)"));
    // Only the end is compared, as the pid in front differs from run to run.
    EXPECT_TRUE(lines[1].endsWith(
        QStringLiteral("start-env=glibc.malloc.arena_max=2 now-env=glibc.malloc.arena_max=2 marker=unset")))
        << lines[1].toStdString();
}
