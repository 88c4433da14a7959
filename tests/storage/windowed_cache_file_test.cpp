// The cache file opened for a restore that reads it a window at a time: the
// opening must give what reading gives (and fall back to reading where it
// cannot open), and the windowed parse must read exactly what the parse of
// the whole text in memory reads, and refuse what it refuses.

#include "storage/cache_file.h"
#include "storage/saved_state_codec.h"
#include "storage/stored_message.h"
#include "storage/stored_message_reader.h"
#include "storage_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr qint64 megabyte = 1024 * 1024;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The whole content of an opened file, read back through it.
QByteArray contentOf(const cachefile::OpenedCacheFile &file)
{
    QByteArray bytes(file.size(), Qt::Uninitialized);
    return file.readAt(0, bytes.data(), bytes.size()) ? bytes : QByteArray("(unreadable)");
}

// Both parses of `text`, the second through windows of `span` bytes; they
// must agree on whether the text is readable and on every record.
void expectWindowedParseAgrees(const QByteArray &text, qsizetype span, const std::string &what)
{
    QTemporaryDir root;
    writeFile(accountMessageCacheFile(root.path()), text);
    const cachefile::ReadOutcome outcome = cachefile::openCacheFile(root.path());
    const auto inMemory = readAccountMessageCache(text);
    std::optional<AccountMessageLists> windowed;
    if (outcome.opened)
        windowed = readAccountMessageCache(outcome.opened, span);
    else  // an empty file is read, not opened
        windowed = readAccountMessageCache(outcome.text);
    ASSERT_EQ(windowed.has_value(), inMemory.has_value()) << what;
    if (!inMemory)
        return;
    ASSERT_EQ(windowed->keys(), inMemory->keys()) << what;
    for (const QString &account : inMemory->keys()) {
        ASSERT_EQ((*windowed)[account].size(), (*inMemory)[account].size()) << what;
        for (qsizetype i = 0; i < (*inMemory)[account].size(); ++i) {
            expectSameStoredFields((*windowed)[account][i], (*inMemory)[account][i]);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

AccountMessageLists sampleLists(int count, const QString &filler)
{
    AccountMessageLists lists;
    for (qint64 uid = 1; uid <= count; ++uid) {
        MailMessage m = sampleMessage(uid, QStringLiteral("Entrada"));
        m.rawBody = m.rawBody.toString() + filler.repeated(int(uid % 7) * int(uid % 5)) + QString::number(uid);
        lists[uid % 3 ? QStringLiteral("ana@x.com") : QStringLiteral("bia@x.com")].append(m);
    }
    return lists;
}

} // namespace

TEST(OpenedCacheFile, GivesWhatTheReadGives)
{
    // Text that ends off a page edge and spans several filling chunks.
    const QByteArray word("acentua\xc3\xa7\xc3\xa3o ");
    const QByteArray longText = "{\"a@x.com\":[\"" + word.repeated(9 * megabyte / word.size()) + "\"]}x";
    struct Case {
        const char *name;
        std::optional<QByteArray> content;  // absent: no file
        bool cacheFileIsADirectory = false;
        bool blankDirectory = false;
        int minimumProgress = 0;
    };
    const Case cases[] = {
        {"no file", std::nullopt},
        {"empty file", QByteArray()},
        {"small file", QByteArray("{\"a@x.com\":[]}")},
        {"several chunks", longText, false, false, 3},
        {"not a regular file", std::nullopt, true},
        {"blank directory", std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString directory = c.blankDirectory ? QStringLiteral("  ") : QStringLiteral(" ") + root.path() + " ";
        if (c.content)
            writeFile(accountMessageCacheFile(root.path()), *c.content);
        if (c.cacheFileIsADirectory) {
            ASSERT_TRUE(QDir().mkpath(accountMessageCacheFile(root.path())));
        }

        int progress = 0;
        const cachefile::ReadOutcome opened = cachefile::openCacheFile(directory, [&progress] { ++progress; });
        const cachefile::ReadOutcome read = cachefile::readCacheFile(directory, cachefile::Utf8Check::byParser);

        EXPECT_EQ(int(opened.kind), int(read.kind));
        EXPECT_EQ(opened.error.isEmpty(), read.error.isEmpty());
        EXPECT_GE(progress, c.minimumProgress);
        // Whatever has content is opened, not read.
        ASSERT_EQ(opened.opened != nullptr, c.content && !c.content->isEmpty());
        EXPECT_TRUE((opened.opened ? contentOf(*opened.opened) : opened.text) == read.text);
        if (opened.opened) {
            EXPECT_EQ(opened.opened->size(), c.content->size());
            // Past the end there is nothing to read.
            char byte = 0;
            EXPECT_FALSE(opened.opened->readAt(opened.opened->size(), &byte, 1));
        }
    }
}

TEST(OpenedCacheFile, WindowedParsingGivesTheSameRecords)
{
    // Messages from a few hundred bytes to several windows long, in two
    // accounts, with a value of another kind and white space between them;
    // windows from smaller than one message to larger than the whole text.
    const QString filler = QStringLiteral("Linha com \"aspas\", barra \\ e acentuação — ok.\r\n");
    QByteArray text = encodeAccountMessageCache(sampleLists(60, filler));
    text.replace("[{", " [ \n{").replace("},{", "} ,\n {");
    text.insert(1, "\"outra\": 12345, \"lista\": [1, 22, 333, \"x\"], ");
    text.append(" \n ");
    for (const qsizetype span : {qsizetype(64), qsizetype(100), qsizetype(1000), qsizetype(4096), qsizetype(70000),
                                 qsizetype(8 * megabyte)})
        expectWindowedParseAgrees(text, span, "window " + std::to_string(span));

    // Numbers that a window's end cuts: read whole, not as their first digits.
    const QByteArray message = storedMessageJson(sampleMessage(7));
    const QByteArray numbers = "{\"" + QByteArray(60, 'k') + "\":1234567,\"ana@x.com\":[12345,6789," + message
                               + ",-2.5e3],\"z\":9876543}";
    for (qsizetype span = 64; span <= 80; ++span)
        expectWindowedParseAgrees(numbers, span, "numbers, window " + std::to_string(span));
}

TEST(OpenedCacheFile, WindowedParsingRefusesWhatTheWholeTextParsingRefuses)
{
    // A small cache cut short at every point and damaged byte by byte: small
    // windows meet each fault at every place in a window.
    const QByteArray text = encodeAccountMessageCache(sampleLists(8, QStringLiteral("a\"b\\c\n")));
    int cuts = 0;
    for (qsizetype cut = 1; cut < text.size(); cut += 7) {
        expectWindowedParseAgrees(text.left(cut), 97, "cut at " + std::to_string(cut));
        ++cuts;
    }
    const char damage[] = {'"', '\\', '}', ']', ',', 'x', '\x01', '9'};
    for (qsizetype at = 0; at < text.size(); at += 5) {
        QByteArray damaged = text;
        damaged[at] = damage[at % std::size(damage)];
        expectWindowedParseAgrees(damaged, 97, "byte " + std::to_string(at) + " damaged");
        if (::testing::Test::HasFailure())
            return;
    }
    // Trailing text after the object, within the window and beyond it.
    expectWindowedParseAgrees(text + "  x", 97, "trailing letter");
    expectWindowedParseAgrees(text + QByteArray(500, ' ') + "x", 97, "trailing letter after spaces");
    EXPECT_GT(cuts, 100);
}
