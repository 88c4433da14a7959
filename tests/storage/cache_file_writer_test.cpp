// Writing the cache file piece by piece, and copying bytes across from the
// cache file written before: only while they are still the bytes written.

#include "storage/cache_file.h"
#include "storage/preferences.h"
#include "storage_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Distinct bytes of any length, so that a piece in the wrong place shows.
QByteArray pattern(qsizetype length, char seed)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char('a' + (seed + i * 7 + i / 251) % 26);
    return bytes;
}

struct Committed {
    std::shared_ptr<const WrittenFile> file;
    QList<WrittenSpan> spans;  // one per piece written
};

// Writes `pieces` as the cache file of `directory`, noting where each lies.
Committed writePieces(const QString &directory, const QByteArrayList &pieces)
{
    cachefile::CacheFileWriter out(directory);
    QList<std::pair<qint64, qint64>> places;
    for (const QByteArray &piece : pieces) {
        places.append({out.position(), piece.size()});
        out.append(piece);
    }
    const auto outcome = out.commit();
    EXPECT_TRUE(outcome.written) << outcome.error.toStdString();
    Committed committed{out.written(), {}};
    for (qsizetype i = 0; i < pieces.size(); ++i)
        committed.spans.append(WrittenSpan{out.written(), places[i].first, places[i].second,
                                           writtenBytesCheck(pieces[i])});
    return committed;
}

constexpr qsizetype mebibyte = 1024 * 1024;

} // namespace

TEST(CacheFileWriter, PiecesAndCopiesLandInOrderWhateverTheirSize)
{
    // Around the size at which small pieces stop being gathered, both for
    // bytes given and for bytes copied from the file written before.
    QTemporaryDir root;
    const QByteArrayList earlier = {pattern(10, 1), pattern(mebibyte - 3, 2), pattern(mebibyte + 5, 3),
                                    pattern(3 * mebibyte, 4)};
    const Committed first = writePieces(root.path(), earlier);
    ASSERT_EQ(readFile(accountMessageCacheFile(root.path())), earlier.join());

    // Each step appends bytes, a piece of its own, or a copy of an earlier span.
    enum class Kind { append, piece, copy };
    const struct {
        Kind kind;
        QByteArray bytes;  // append, piece
        int span = -1;     // copy
    } steps[] = {
        {Kind::append, "{"},
        {Kind::copy, {}, 0},
        {Kind::append, pattern(mebibyte - 1, 5)},
        {Kind::copy, {}, 1},
        {Kind::copy, {}, 2},
        {Kind::piece, pattern(17, 6)},
        {Kind::append, pattern(2 * mebibyte + 1, 7)},
        {Kind::copy, {}, 3},
        {Kind::copy, {}, 0},
        {Kind::piece, QByteArray()},
        {Kind::append, "}"},
    };
    cachefile::CacheFileWriter out(root.path());
    QByteArray expected;
    for (const auto &step : steps) {
        EXPECT_EQ(out.position(), expected.size());
        switch (step.kind) {
        case Kind::append:
            out.append(step.bytes);
            expected += step.bytes;
            break;
        case Kind::piece:
            out.appendPiece(step.bytes);
            expected += step.bytes;
            break;
        case Kind::copy:
            EXPECT_TRUE(out.appendCopy(first.spans[step.span]));
            expected += earlier[step.span];
            break;
        }
    }
    EXPECT_EQ(out.position(), expected.size());
    ASSERT_TRUE(out.commit().written);
    const QByteArray written = readFile(accountMessageCacheFile(root.path()));
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(CacheFileWriter, BytesOfTheFileWrittenBeforeAreCopiedOnlyWhileTheyAreThoseWritten)
{
    const QByteArrayList earlier = {"{\"uid\":1,\"body\":\"primeira\"}", "{\"uid\":2,\"body\":\"segunda\"}"};
    const auto edit = [](const QString &path, qint64 at, QByteArray bytes, bool keepTimes) {
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.constData(), size_t(bytes.size()), at), bytes.size());
        if (keepTimes) {
            // As when the change falls within the clock tick of the write.
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::futimens(fd, times), 0);
        }
        ::close(fd);
    };
    const struct {
        const char *name;
        std::function<void(const QString &path)> change;
        bool copied;
    } cases[] = {
        {"left alone", [](const QString &) {}, true},
        {"one byte changed in place, times kept",
         [&](const QString &path) { edit(path, earlier[0].size() + 18, "S", true); }, false},
        {"one byte changed in place", [&](const QString &path) { edit(path, earlier[0].size() + 18, "S", false); },
         false},
        {"truncated", [](const QString &path) { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 40), 0); },
         false},
        {"truncated within the span", [&](const QString &path) {
             ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), earlier.join().size() - 2), 0);
         }, false},
        // What the span holds is still the bytes written.
        {"grown", [&](const QString &path) { edit(path, earlier.join().size(), "   ", false); }, true},
        {"changed elsewhere", [&](const QString &path) { edit(path, 3, "U", false); }, true},
        // The file written stays open: its bytes are still the ones written.
        {"replaced by another file",
         [](const QString &path) {
             QFile other(path + ".other");
             ASSERT_TRUE(other.open(QIODevice::WriteOnly));
             other.write(QByteArray(200, 'x'));
             other.close();
             ASSERT_EQ(::rename(QFile::encodeName(path + ".other").constData(), QFile::encodeName(path).constData()), 0);
         },
         true},
        {"deleted", [](const QString &path) { ASSERT_TRUE(QFile::remove(path)); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const Committed first = writePieces(root.path(), earlier);
        c.change(accountMessageCacheFile(root.path()));

        // The second message is copied when it can be, else made again.
        const QByteArray madeAgain = "{\"uid\":2,\"body\":\"feita de novo\"}";
        cachefile::CacheFileWriter out(root.path());
        out.append("[");
        const qint64 before = out.position();
        const bool copied = out.appendCopy(first.spans[1]);
        EXPECT_EQ(copied, c.copied);
        EXPECT_EQ(out.position(), before + (copied ? earlier[1].size() : 0));
        if (!copied)
            out.append(madeAgain);
        out.append("]");
        ASSERT_TRUE(out.commit().written);
        EXPECT_EQ(readFile(accountMessageCacheFile(root.path())), "[" + (c.copied ? earlier[1] : madeAgain) + "]");
    }
}

TEST(CacheFileWriter, APreferenceReadBackFromTheCacheFileIsRebuiltWhenTheFileChanged)
{
    // The active list in the preferences is read from the cache file while
    // the preferences are written; bytes no longer as written are made again.
    const QByteArray message = "{\"subject\":\"aspas \\\" e barra \\\\\",\"body\":\"ação\\n\"}";
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "as written");
        QTemporaryDir root;
        const Committed written = writePieces(root.path(), {"{\"k\":[", message, "]}"});
        int rebuilt = 0;
        QList<TextPiece> pieces = {QByteArray("["),
                                   TextPiece(written.spans[1],
                                             [&] {
                                                 ++rebuilt;
                                                 return message;
                                             }),
                                   QByteArray("]")};
        if (changed) {
            const int fd = ::open(QFile::encodeName(accountMessageCacheFile(root.path())).constData(), O_WRONLY);
            ASSERT_EQ(::pwrite(fd, "X", 1, 20), 1);
            ::close(fd);
        }
        const QString path = root.path() + QStringLiteral("/preferences.json");
        auto prefs = openPreferences(path);
        setLongTextPieces(*prefs, QStringLiteral("tavri.cachedMessages"), pieces);
        EXPECT_EQ(preferenceUtf8(*prefs, QStringLiteral("tavri.cachedMessages")), "[" + message + "]");
        prefs->sync();
        ASSERT_EQ(prefs->status(), QSettings::NoError);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_EQ(json.value(QStringLiteral("tavri.cachedMessages")).toString().toUtf8(), "[" + message + "]");
        EXPECT_EQ(rebuilt, changed ? 2 : 0);  // once for the read above, once for the file
    }
}
