/*
 * Runs the built command line tool as a separate process and judges it by exit code, output
 * streams and the files it leaves. safe-name prints one cleaned name per line, and
 * save-attachments writes the attachments of a message and prints their paths as a JSON array. The
 * tool and the message fixture are located through the TAVRI_BINARY_DIR and TAVRI_SOURCE_DIR
 * macros, which must expand to string literals because they are joined to the rest of the path at
 * compile time.
 */
#include "attachment_test_support.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Standard output and error stay apart, so the JSON can be parsed without messages mixed in.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(TAVRI_BINARY_DIR "/tools/tavrimail-tool"), args);
    // start() returns before the tool has done its work, so the exit code and both streams are
    // read after this wait of up to 30 seconds.
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

TEST(SafeNameCommand, PrintsOneSafeNamePerArgument)
{
    // The empty last argument still has to produce a line, the fallback name, so output lines
    // match arguments one to one.
    const ToolRun run = runTool({"safe-name", "../../etc/passwd", "CON.txt", QString::fromUtf8("fatura\u202Efdp.exe"),
                                 ":*?", ""});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out), "passwd\n_CON.txt\nfaturafdp.exe\n___\nanexo\n");
}

TEST(SafeNameCommand, WithoutNamesShowsUsage)
{
    const ToolRun run = runTool({"safe-name"});
    // Wrong usage gives 2, while a message that can't be read gives 1 in the next test.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("usage"));
}

TEST(SaveAttachmentsCommand, UnreadableMessageFails)
{
    QTemporaryDir temp;
    const ToolRun run = runTool({"save-attachments", QDir(temp.path()).filePath("missing.eml"), "--to", temp.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("missing.eml"));
}

TEST(SaveAttachmentsCommand, WritesEveryAttachmentUnderASafeUniqueName)
{
    QTemporaryDir temp;
    // This directory does not exist yet, so the tool has to create it.
    const QString target = QDir(temp.path()).filePath("saida");
    const ToolRun run = runTool({"save-attachments",
                                 QStringLiteral(TAVRI_SOURCE_DIR "/tests/attachments/fixtures/hostile-attachments.eml"),
                                 "--to", target});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray paths = QJsonDocument::fromJson(run.out).array();
    const QDir dir(target);
    // The order of the array matters. The second "dup.txt" gets the suffix before its extension.
    EXPECT_EQ(paths, QJsonArray({dir.filePath("evil.sh"), dir.filePath("_con.txt"), dir.filePath("dup.txt"),
                                 dir.filePath("dup-1.txt")}));
    EXPECT_EQ(fileContents(dir.filePath("evil.sh")), "#!/bin/sh\necho oi\n");
    EXPECT_EQ(fileContents(dir.filePath("dup.txt")), "first");
    EXPECT_EQ(fileContents(dir.filePath("dup-1.txt")), "second");
    // Shows that no attachment was written beside the target directory by climbing out of it.
    EXPECT_EQ(entriesOf(temp.path()), QStringList({"saida"}));
}

TEST(SaveAttachmentsCommand, ProcessesSavingIntoOneDirectoryAtOnceNeverCollide)
{
    QTemporaryDir temp;
    constexpr int runs = 6;
    const QString message = QStringLiteral(TAVRI_SOURCE_DIR "/tests/attachments/fixtures/hostile-attachments.eml");
    std::vector<std::unique_ptr<QProcess>> processes;
    // All the processes are started before the first wait, so that they can overlap. Each sits in
    // a unique_ptr because a QProcess can be neither copied nor moved when the vector grows.
    for (int i = 0; i < runs; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(QStringLiteral(TAVRI_BINARY_DIR "/tools/tavrimail-tool"),
                                {"save-attachments", message, "--to", temp.path()});
    }
    // A path reported by two processes would collapse into one entry here and bring the total
    // below 6 * 4 = 24.
    QSet<QString> written;
    for (const auto &process : processes) {
        ASSERT_TRUE(process->waitForFinished(30000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        for (const QJsonValue &path : QJsonDocument::fromJson(process->readAllStandardOutput()).array())
            written.insert(path.toString());
    }
    EXPECT_EQ(written.size(), runs * 4);
    EXPECT_EQ(entriesOf(temp.path()).size(), runs * 4);  // nothing overwritten, no ".part" left
    // Counting names would miss a file holding another attachment's bytes, so each of the four
    // bodies must turn up once per run.
    QMap<QByteArray, int> contents;
    for (const QString &path : written) ++contents[fileContents(path)];
    EXPECT_EQ(contents, (QMap<QByteArray, int>{
                            {"#!/bin/sh\necho oi\n", runs}, {"device", runs}, {"first", runs}, {"second", runs}}));
}
