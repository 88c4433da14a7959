// One running TAVRIMAIL per profile: a later start on the same profile wakes
// the running one instead of going on, with both sides in this process.

#include "app/profile_instance.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ProfileInstance, ALaterStartPingsTheRunningOneAndDoesNotGoOn)
{
    QTemporaryDir profile;
    ProfileInstance running(profile.path());
    QSignalSpy activations(&running, &ProfileInstance::activationRequested);
    ASSERT_EQ(running.start(), ProfileInstance::Start::first);

    ProfileInstance later(profile.path());
    EXPECT_EQ(later.start(), ProfileInstance::Start::wokeRunning);
    // The test does not run the event loop between start() and this line, so the running side has
    // emitted its signal by the time the later start() returns.
    EXPECT_EQ(activations.size(), 1);

    // Another profile is not taken by the first one.
    QTemporaryDir other;
    ProfileInstance elsewhere(other.path());
    EXPECT_EQ(elsewhere.start(), ProfileInstance::Start::first);
    // Still 1: the start on the other profile did not ping this instance.
    EXPECT_EQ(activations.size(), 1);
}

TEST(ProfileInstance, TheProfileIsFreeAgainWhenTheRunningOneEnds)
{
    QTemporaryDir profile;
    {
        // The inner scope destroys the running instance, which must give up the profile without
        // any explicit call.
        ProfileInstance running(profile.path());
        ASSERT_EQ(running.start(), ProfileInstance::Start::first);
    }
    ProfileInstance next(profile.path());
    EXPECT_EQ(next.start(), ProfileInstance::Start::first);
}

TEST(ProfileInstance, AHolderThatDoesNotAnswerIsReportedAsSilent)
{
    QTemporaryDir profile;
    // Only the lock is held and nobody listens, so the later start, given 200 ms, can neither take
    // the profile nor get an answer.
    ProfileLock heldWithoutListener(profile.path());
    ASSERT_EQ(heldWithoutListener.acquire(), ProfileLock::Result::acquired);

    ProfileInstance later(profile.path());
    EXPECT_EQ(later.start(200ms), ProfileInstance::Start::runningSilent);
}

TEST(ProfileInstance, ASocketLeftByADeadOwnerDoesNotStopTheNextOneFromListening)
{
    QTemporaryDir profile;
    // A plain file is enough here, because binding a Unix socket fails on any name that already
    // exists.
    const QString leftover = QDir::temp().filePath(ProfileInstance::serverName(profile.path()));
    {
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ProfileInstance running(profile.path());
    QSignalSpy activations(&running, &ProfileInstance::activationRequested);
    ASSERT_EQ(running.start(), ProfileInstance::Start::first);

    // Being first proves nothing about the socket, so a second start checks that the running one
    // can really be reached.
    ProfileInstance later(profile.path());
    EXPECT_EQ(later.start(), ProfileInstance::Start::wokeRunning);
    EXPECT_EQ(activations.size(), 1);
}

TEST(ProfileInstance, TheServerNameIsTheSameForEverySpellingOfTheDirectory)
{
    QTemporaryDir profile;
    const QString name = ProfileInstance::serverName(profile.path());
    EXPECT_EQ(ProfileInstance::serverName(profile.path() + QStringLiteral("/./")), name);
    EXPECT_EQ(ProfileInstance::serverName(profile.path() + QStringLiteral("/sub/..")), name);
    QTemporaryDir other;
    EXPECT_NE(ProfileInstance::serverName(other.path()), name);
    // Unix socket paths have a small fixed limit, so the name must stay short however long the
    // profile path is.
    EXPECT_LT(name.size(), 64);
}
