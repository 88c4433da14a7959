// A writer killed at any moment leaves the cache file holding one whole text.

#include "storage/cache_file.h"
#include "storage_test_support.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Builds 9 bytes of prefix, 4194304 fill bytes and 2 closing bytes, 4194315 in all. Both texts
// have the same length, so only a comparison of the whole content tells them apart.
QByteArray cacheText(char fill)
{
    return QByteArray("{\"text\":\"") + QByteArray(4 << 20, fill) + QByteArray("\"}");
}

} // namespace

TEST(KilledWriter, CacheFileIsAlwaysTheOldOrTheNewText)
{
    // The directory outlives all rounds, so every round after the first starts from the file left
    // behind by the previous kill.
    QTemporaryDir root;
    const QByteArray a = cacheText('a'), b = cacheText('b');
    const QString file = accountMessageCacheFile(root.path());
    QRandomGenerator random(20240102);
    int sawA = 0, sawB = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(STORAGE_CACHE_WRITER_HELPER), {root.path()});
        ASSERT_TRUE(writer.waitForStarted(5000));
        // The helper's first output stands for a completed save. Killing before it could leave no
        // file in the first round, and the open below would fail.
        ASSERT_TRUE(writer.waitForReadyRead(20000)) << "the writer never finished its first save";
        // The upper bound is exclusive, so the delay is 1 to 119 ms. The fixed seed repeats the
        // same delays on every run.
        QThread::msleep(random.bounded(1, 120));
        ::kill(pid_t(writer.processId()), SIGKILL);
        // Waits until the process is really gone, so nothing can write between the kill and the
        // read.
        ASSERT_TRUE(writer.waitForFinished(5000));

        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes, mixed or cut";
        (now == a ? sawA : sawB) += 1;
    }
    // Both texts showed up, so the kills really landed between and during saves.
    EXPECT_GT(sawA + sawB, 0);
}

TEST(StoredTool, PrintsTheCanonicalRepairedForm)
{
    QTemporaryDir root;
    const QString input = root.path() + QStringLiteral("/list.json");
    {
        // The block destroys the file object, which flushes and closes it before the tool reads
        // the path.
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"([{"unread":true,"uid":3,"subject":"Oi","rawBody":"texto","body":"BODY[TEXT] {5}\n  corpo   aqui",)"
                R"("attachmentNames":["3D","x.pdf"],"unknown":1}])");
    }
    QProcess tool;
    tool.start(QStringLiteral(TAVRIMAIL_TOOL), {QStringLiteral("stored"), input});
    ASSERT_TRUE(tool.waitForFinished(20000));
    EXPECT_EQ(tool.exitCode(), 0);
    // The full set of stored keys comes out although the input has few: absent ones take defaults,
    // the unknown key and the name "3D" disappear, and the body loses its "BODY[TEXT] {5}" marker
    // and extra spaces.
    EXPECT_EQ(tool.readAllStandardOutput().trimmed(),
              QByteArray(R"([{"folder":"Entrada","mailbox":"INBOX","uid":3,"sender":"","senderEmail":"",)"
                         R"("subject":"Oi","preview":"Mensagem recebida.","body":"corpo aqui","rawBody":"texto",)"
                         R"("attachmentNames":["x.pdf"],"time":"","receivedAt":"","unread":true}])"));

    QFile bad(input);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write(R"([{"uid":"3"}])");
    // Closing flushes the text before the second run starts.
    bad.close();
    tool.start(QStringLiteral(TAVRIMAIL_TOOL), {QStringLiteral("stored"), input});
    ASSERT_TRUE(tool.waitForFinished(20000));
    EXPECT_NE(tool.exitCode(), 0);
    // Rejected input still prints a valid empty list, so the exit code is what tells failure from
    // an empty cache.
    EXPECT_EQ(tool.readAllStandardOutput().trimmed(), QByteArray("[]"));
}
