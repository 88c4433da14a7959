// One running TAVRIMAIL per profile: a later start on the same profile wakes
// the running one instead of going on, with both sides in this process.

#include "app/profile_instance.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

// These tests run several ProfileInstance objects side by side in one process, on throwaway
// profile directories. The first start() on a profile yields first; a later one on the same
// profile yields wokeRunning and shows up in the running object as one activationRequested signal.
// Other cases take the lock or create the socket path by hand, to stand for a holder that never
// answers or an owner that died. Socket paths lie under QDir::temp(), outside the profile
// directories.
TEST(ProfileInstance, ALaterStartPingsTheRunningOneAndDoesNotGoOn)
{
    QTemporaryDir profile;
    ProfileInstance running(profile.path());
    QSignalSpy activations(&running, &ProfileInstance::activationRequested);
    ASSERT_EQ(running.start(), ProfileInstance::Start::first);

    ProfileInstance later(profile.path());
    EXPECT_EQ(later.start(), ProfileInstance::Start::wokeRunning);
    // No event loop is run here, so the signal must already have been delivered when start()
    // returns.
    EXPECT_EQ(activations.size(), 1);

    // Another profile is not taken by the first one.
    QTemporaryDir other;
    ProfileInstance elsewhere(other.path());
    EXPECT_EQ(elsewhere.start(), ProfileInstance::Start::first);
    EXPECT_EQ(activations.size(), 1);
}

TEST(ProfileInstance, TheProfileIsFreeAgainWhenTheRunningOneEnds)
{
    QTemporaryDir profile;
    {
        // The scope destroys this instance before the next one is built, which must be enough to
        // free the profile.
        ProfileInstance running(profile.path());
        ASSERT_EQ(running.start(), ProfileInstance::Start::first);
    }
    ProfileInstance next(profile.path());
    EXPECT_EQ(next.start(), ProfileInstance::Start::first);
}

TEST(ProfileInstance, AHolderThatDoesNotAnswerIsReportedAsSilent)
{
    QTemporaryDir profile;
    // Taking the lock directly holds the profile with nobody listening, so a later start finds it
    // taken but gets no answer.
    ProfileLock heldWithoutListener(profile.path());
    ASSERT_EQ(heldWithoutListener.acquire(), ProfileLock::Result::acquired);

    ProfileInstance later(profile.path());
    EXPECT_EQ(later.start(200ms), ProfileInstance::Start::runningSilent);
}

TEST(ProfileInstance, ASocketLeftByADeadOwnerDoesNotStopTheNextOneFromListening)
{
    QTemporaryDir profile;
    const QString leftover = QDir::temp().filePath(ProfileInstance::serverName(profile.path()));
    {
        QFile file(leftover);
        // An ordinary file is enough to occupy the path: bind() fails on any existing entry.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ProfileInstance running(profile.path());
    QSignalSpy activations(&running, &ProfileInstance::activationRequested);
    ASSERT_EQ(running.start(), ProfileInstance::Start::first);

    // The result first does not prove that the instance listens; only a second start that reaches
    // it does.
    ProfileInstance later(profile.path());
    EXPECT_EQ(later.start(), ProfileInstance::Start::wokeRunning);
    EXPECT_EQ(activations.size(), 1);
}

TEST(ProfileInstance, TheServerNameIsTheSameForEverySpellingOfTheDirectory)
{
    QTemporaryDir profile;
    const QString name = ProfileInstance::serverName(profile.path());
    EXPECT_EQ(ProfileInstance::serverName(profile.path() + QStringLiteral("/./")), name);
    // "sub" is never created, so the name must come out equal without that directory existing.
    EXPECT_EQ(ProfileInstance::serverName(profile.path() + QStringLiteral("/sub/..")), name);
    QTemporaryDir other;
    EXPECT_NE(ProfileInstance::serverName(other.path()), name);
    // The whole socket path has to fit sun_path, 108 bytes on Linux, so a short name leaves room
    // for the directory.
    EXPECT_LT(name.size(), 64);
}

TEST(ProfileInstance, AStartRemovesTheSocketsOfKilledInstancesOnly)
{
    const QDir temporary = QDir::temp();
    QTemporaryDir liveProfile;
    ProfileInstance live(liveProfile.path());
    ASSERT_EQ(live.start(), ProfileInstance::Start::first);
    const QString liveSocket = temporary.filePath(ProfileInstance::serverName(liveProfile.path()));

    // A socket a killed owner left: bound once, nobody listens any more.
    QTemporaryDir deadProfile;
    const QString deadSocket = temporary.filePath(ProfileInstance::serverName(deadProfile.path()));
    {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed so that the path copied below, without its terminator, still ends in a null byte.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(deadSocket);
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        // bind() creates the file system entry, and closing the descriptor does not remove it.
        ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        ::close(descriptor);
    }
    // A plain file of the same shape of name is not a socket of ours.
    QTemporaryDir otherProfile;
    const QString plainFile = temporary.filePath(ProfileInstance::serverName(otherProfile.path()));
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // At least 1, not exactly 1: the system's temporary folder is shared and may hold other dead
    // sockets.
    EXPECT_GE(ProfileInstance::removeSocketsOfEndedInstances(temporary.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(deadSocket));
    EXPECT_TRUE(QFileInfo::exists(liveSocket));
    EXPECT_TRUE(QFileInfo::exists(plainFile));
    QFile::remove(plainFile);

    // The socket file still existing is not enough; the live instance must still answer on it.
    ProfileInstance later(liveProfile.path());
    EXPECT_EQ(later.start(), ProfileInstance::Start::wokeRunning);
}
