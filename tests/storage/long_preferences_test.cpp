// Long string preferences stay in the preferences file until they are asked
// for, and are copied across when the file is saved again. These tests read
// the files back with Qt's own JSON parser.

#include "storage/preferences.h"
#include "support/qt_gtest_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// QJsonObject keeps its keys sorted, so in files written by Qt's JSON writer this value comes
// before the small one and is followed by a comma. The search for the end of the value further
// down relies on that.
const QString longKey = QStringLiteral("tavri.cachedMessages");
const QString smallKey = QStringLiteral("tavri.syncPeriod");

// Everything the writer must escape or encode, repeated past `length` bytes.
QString awkwardText(qsizetype length)
{
    // The space after \x01 and \x1f matters: a hex escape takes as many hex digits as follow it,
    // so the "f" of "fim" or the "a" of "ação" would otherwise become part of it. One unit is 65
    // bytes in UTF-8.
    const QString unit = QStringLiteral("aspas \" barra \\ linha\nretorno\r tab\t ctrl\x01 fim\x1f ação € 😀 / ");
    QString text;
    // The length is counted in UTF-8 bytes and whole units are appended, so the result can run
    // past it: 10 gives 65 bytes, 65000 gives exactly 65000, and 65536 gives 65585.
    while (text.toUtf8().size() < length)
        text += unit;
    return text;
}

// A file that can't be opened gives an empty object without failing the test, so it shows up as a
// missing value in the caller. A parse error is reported here as well.
QJsonObject parsedFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// Opens a copy of the file under a new name: QSettings keeps what it read of
// a path in a process-wide cache, and a new name makes it read the file.
std::unique_ptr<QSettings> openCopy(const QString &path)
{
    // The copy lies beside the original and leaves it untouched. Callers that need the new path
    // take it from fileName() of the returned settings.
    const QString copy = QFileInfo(path).absolutePath() + QStringLiteral("/copy-")
                         + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
    EXPECT_TRUE(QFile::copy(path, copy));
    return openPreferences(copy);
}

// Truncating rewrites an existing file in place, so a reader that already has it open sees the new
// bytes. A failed ASSERT returns from this helper but doesn't stop the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Renaming a new file over the path changes this number, while rewriting the old file in place
// keeps it. A failed stat gives 0.
ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST(LongPreferences, ValuesOfEveryLengthRoundTripThroughTheFile)
{
    // Around the point where values start to stay in the file, and far past it.
    QTemporaryDir root;
    for (const qsizetype length : {qsizetype(10), qsizetype(65000), qsizetype(65536), qsizetype(70000), qsizetype(400000)}) {
        SCOPED_TRACE(length);
        const QString text = awkwardText(length);
        // A file written by Qt's own JSON writer, then the same through a save.
        const QString path = root.path() + QStringLiteral("/qt-%1.json").arg(length);
        writeFile(path, QJsonDocument(QJsonObject{{longKey, text}, {smallKey, QStringLiteral("all")}}).toJson());

        auto prefs = openCopy(path);
        EXPECT_EQ(preferenceString(*prefs, longKey), text);
        // Both accessors are checked because one returns UTF-16 text and the other raw UTF-8; they
        // must agree on the same stored value.
        EXPECT_EQ(preferenceUtf8(*prefs, longKey), text.toUtf8());
        EXPECT_EQ(prefs->value(smallKey).toString(), QStringLiteral("all"));

        const QString saved = root.path() + QStringLiteral("/saved-%1.json").arg(length);
        {
            // The inner block destroys the writer before the file is parsed, so the checks depend
            // on what sync() wrote and not on a live object.
            auto writer = openPreferences(saved);
            writer->setValue(longKey, text);
            writer->sync();
            ASSERT_EQ(writer->status(), QSettings::NoError);
        }
        EXPECT_EQ(parsedFile(saved).value(longKey).toString(), text);
        auto again = openCopy(saved);
        EXPECT_EQ(preferenceString(*again, longKey), text);
    }
}

TEST(LongPreferences, SavingAnotherKeyKeepsTheLongValueInTheNewFile)
{
    QTemporaryDir root;
    const QString text = awkwardText(300000);
    const QString original = root.path() + QStringLiteral("/preferences.json");
    writeFile(original, QJsonDocument(QJsonObject{{longKey, text}, {smallKey, QStringLiteral("week")}}).toJson());
    auto prefs = openCopy(original);
    const QString path = prefs->fileName();
    const ino_t before = inodeOf(path);

    // Two saves are needed: by the second one the file the long value was read from is no longer
    // at this path, yet the value must be copied across again.
    for (const QString &period : {QStringLiteral("all"), QStringLiteral("month")}) {
        prefs->setValue(smallKey, period);
        prefs->sync();
        ASSERT_EQ(prefs->status(), QSettings::NoError);
        // The save replaced the file; the long value was copied into the new one.
        const QJsonObject json = parsedFile(path);
        EXPECT_EQ(json.value(smallKey).toString(), period);
        EXPECT_EQ(json.value(longKey).toString(), text);
        // And the same object still reads it, from the file it was read from.
        EXPECT_EQ(preferenceString(*prefs, longKey), text);
    }
    EXPECT_NE(inodeOf(path), before) << "the save was expected to replace the file";
    auto again = openCopy(path);
    EXPECT_EQ(preferenceString(*again, longKey), text);
    EXPECT_EQ(again->value(smallKey).toString(), QStringLiteral("month"));
}

TEST(LongPreferences, PiecesAreWrittenAsOneString)
{
    QTemporaryDir root;
    const QString path = root.path() + QStringLiteral("/preferences.json");
    const QByteArray bulk = awkwardText(200000).toUtf8();
    // Joined, the "cut sequences" pieces read aé😀, a backslash, a quote, a newline and z. The
    // pieces are not valid UTF-8 one by one, so converting each alone would damage the text. The
    // "long" case cuts inside a character too: byte 70001 is 61 bytes into a 65-byte unit, the
    // last byte of the emoji.
    const struct {
        const char *name;
        QByteArrayList pieces;
    } cases[] = {
        {"none", {}},
        {"one empty", {QByteArray()}},
        {"short", {"[", "{\"a\":1}", "]"}},
        // Cut inside a two-byte and a four-byte sequence, and around escapes.
        {"cut sequences", {"a\xc3", "\xa9\xf0\x9f", "\x98\x80\\", "\"\n", QByteArray(), "z"}},
        {"long", {bulk.left(70001), bulk.mid(70001, 3), bulk.mid(70004)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray joined = c.pieces.join();
        auto prefs = openPreferences(path);
        setLongPreference(*prefs, longKey, c.pieces);
        prefs->setValue(smallKey, QStringLiteral("all"));
        // Read back before sync() is called. For "none" and "one empty" the result must be a
        // present but empty value; std::nullopt would not compare equal.
        EXPECT_EQ(preferenceUtf8(*prefs, longKey), joined);
        EXPECT_EQ(preferenceString(*prefs, longKey), QString::fromUtf8(joined));
        prefs->sync();
        ASSERT_EQ(prefs->status(), QSettings::NoError);

        const QJsonObject json = parsedFile(path);
        EXPECT_EQ(json.value(longKey).toString().toUtf8(), joined);
        EXPECT_EQ(json.value(smallKey).toString(), QStringLiteral("all"));
        // The loop reuses one path, so the copy under a new name is what shows that the bytes on
        // disk, and not remembered settings, give the value.
        auto again = openCopy(path);
        EXPECT_EQ(preferenceUtf8(*again, longKey), joined);
    }
}

TEST(LongPreferences, AValueWhoseFileChangedUnderneathReadsAsNothing)
{
    QTemporaryDir root;
    const QString text = awkwardText(100000);
    const QByteArray content = QJsonDocument(QJsonObject{{longKey, text}, {smallKey, QStringLiteral("all")}}).toJson();
    // The + 2 steps over the colon and the space that Qt's indented output puts before the value.
    const qsizetype valueAt = content.indexOf(": \"aspas") + 2;  // the opening quote
    // Quotes inside the text are followed by a space, never a comma, so the first quote and comma
    // found here end the value.
    const qsizetype valueEnd = content.indexOf("\",", valueAt + 1) + 1;  // after the closing quote
    // A failed search gives -1 + 2 = 1, which this check catches before the offsets are used.
    ASSERT_GT(valueAt, 2);
    ASSERT_GT(valueEnd, valueAt + 100000);

    const qsizetype plainAt = content.indexOf("aspas", valueAt + 3000);  // a letter, away from escapes
    // Overwrites as many bytes as it is given and keeps the file's length, so these cases can't be
    // told from the original by size alone.
    const auto changed = [&](qsizetype at, QByteArray with) { return QByteArray(content).replace(at, with.size(), with); };
    // "rewritten the same" must stay readable, so a mere rewrite is no reason to refuse. "another
    // document" is longer than the original, so the value's old range still exists but holds
    // spaces.
    const struct {
        const char *name;
        QByteArray rewritten;
        bool readable;
    } cases[] = {
        {"rewritten the same", content, true},
        {"emptied", QByteArray(), false},
        {"cut inside the value", content.left(valueAt + 5000), false},
        {"cut before the closing quote", content.left(valueEnd - 1), false},
        {"invalid UTF-8 inside", changed(plainAt, "\xff"), false},
        {"closing quote overwritten", changed(valueEnd - 1, "x"), false},
        {"opening quote overwritten", changed(valueAt, "x"), false},
        {"a raw line break inside", changed(plainAt, "\n"), false},
        {"another document", QByteArray("{\"x\": 1}\n") + QByteArray(content.size(), ' '), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.path() + QStringLiteral("/p-%1.json").arg(QUuid::createUuid().toString(QUuid::Id128));
        writeFile(path, content);
        auto prefs = openPreferences(path);
        // The settings must have read the original file before it is rewritten; otherwise the long
        // value would never refer to a place in the old content.
        ASSERT_EQ(preferenceString(*prefs, smallKey), QStringLiteral("all"));
        // In place, through another handle, as another program would.
        writeFile(path, c.rewritten);
        const auto utf8 = preferenceUtf8(*prefs, longKey);
        const auto string = preferenceString(*prefs, longKey);
        if (c.readable) {
            EXPECT_EQ(utf8, text.toUtf8());
            EXPECT_EQ(string, text);
        } else {
            // Damage must give no value at all, not a shortened or altered text.
            EXPECT_EQ(utf8, std::nullopt);
            EXPECT_EQ(string, std::nullopt);
        }
        // The short value was taken in when the file was read, so it survives even when the file
        // is emptied.
        EXPECT_EQ(prefs->value(smallKey).toString(), QStringLiteral("all"));
    }
}

TEST(LongPreferences, EmptyAndSmallFilesBehaveAsPlainSettings)
{
    QTemporaryDir root;
    const struct {
        const char *name;
        QByteArray content;
        QStringList keys;
    } cases[] = {
        {"empty", QByteArray(), {}},
        {"blank", QByteArray(" \n\t\n"), {}},
        {"empty object", QByteArray("{}"), {}},
        {"small values", QByteArray("{\"tavri.a\": \"x\\u00e9\\n\", \"tavri.b\": 3, \"tavri.c\": [\"p\", \"q\"]}"),
         {QStringLiteral("tavri.a"), QStringLiteral("tavri.b"), QStringLiteral("tavri.c")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.path() + QStringLiteral("/%1.json").arg(QString::fromLatin1(c.name).replace(u' ', u'-'));
        writeFile(path, c.content);
        auto prefs = openPreferences(path);
        EXPECT_EQ(prefs->status(), QSettings::NoError);
        EXPECT_EQ(prefs->allKeys(), c.keys);
        if (!c.keys.isEmpty()) {
            EXPECT_EQ(prefs->value(QStringLiteral("tavri.a")).toString(), QStringLiteral("xé\n"));
            EXPECT_EQ(preferenceString(*prefs, QStringLiteral("tavri.a")), QStringLiteral("xé\n"));
            EXPECT_EQ(preferenceUtf8(*prefs, QStringLiteral("tavri.a")), QByteArray("x\xc3\xa9\n"));
            EXPECT_EQ(prefs->value(QStringLiteral("tavri.b")).toInt(), 3);
            EXPECT_EQ(prefs->value(QStringLiteral("tavri.c")).toStringList(), QStringList({"p", "q"}));
        }
        // A key that was never stored reads as std::nullopt, unlike a stored empty text.
        EXPECT_EQ(preferenceUtf8(*prefs, longKey), std::nullopt);
        prefs->setValue(smallKey, QStringLiteral("all"));
        prefs->sync();
        EXPECT_EQ(prefs->status(), QSettings::NoError);
        EXPECT_EQ(parsedFile(path).value(smallKey).toString(), QStringLiteral("all"));
        // The save must add one key and keep the rest: the "small values" file goes from three
        // keys to four.
        EXPECT_EQ(parsedFile(path).size(), c.keys.size() + 1);
    }
}

TEST(LongPreferences, EveryKindOfValueSurvivesAFileWrittenInManyChunks)
{
    // Several megabytes of short and long values in turn, so that the writer
    // hands its buffer over many times and between the long values.
    QTemporaryDir root;
    const QString original = root.path() + QStringLiteral("/preferences.json");
    // This value is never set below, so saving has to copy it from the old file while the other
    // values come from memory.
    const QString leftInFile = awkwardText(150000);
    writeFile(original, QJsonDocument(QJsonObject{{QStringLiteral("tavri.k20"), leftInFile}}).toJson());
    auto prefs = openCopy(original);
    const QString path = prefs->fileName();

    QJsonObject expected{{QStringLiteral("tavri.k20"), leftInFile}};
    for (int k = 0; k < 40; ++k) {
        // Two digits with a leading zero make 7 into "k07", so the names sort in number order and
        // k20 falls in the middle of the values set here.
        const QString key = QStringLiteral("tavri.k%1").arg(k, 2, 10, QLatin1Char('0'));
        if (k == 20)
            continue;
        // Keys 5, 15, 25 and 35 get over 180000 bytes each as three pieces; 7, 17, 27 and 37 get
        // numbers; the other 31 set here get plain strings.
        if (k % 10 == 5) {
            const QByteArray piece = awkwardText(90000 + k).toUtf8();
            setLongPreference(*prefs, key, {piece, QByteArray("|"), piece});
            expected.insert(key, QString::fromUtf8(piece + "|" + piece));
        } else if (k % 10 == 7) {
            prefs->setValue(key, k);
            expected.insert(key, k);
        } else {
            const QString text = awkwardText(60000).left(60000 - k);
            prefs->setValue(key, text);
            expected.insert(key, text);
        }
    }
    prefs->sync();
    ASSERT_EQ(prefs->status(), QSettings::NoError);
    const QJsonObject json = parsedFile(path);
    // Both lists come from QJsonObject and are sorted, so the order in which the file was written
    // doesn't matter.
    ASSERT_EQ(json.keys(), expected.keys());
    for (const QString &key : expected.keys())
        EXPECT_EQ(json.value(key), expected.value(key)) << key.toStdString();

    auto again = openCopy(path);
    for (const QString &key : expected.keys()) {
        if (expected.value(key).isString())
            EXPECT_EQ(preferenceString(*again, key), expected.value(key).toString()) << key.toStdString();
        else
            EXPECT_EQ(again->value(key).toInt(), expected.value(key).toInt()) << key.toStdString();
    }
}

TEST(LongPreferences, EscapesCutByTheScanningPiecesAreReadWhole)
{
    // A long value is scanned a piece at a time: its first 64 KiB, then a
    // mebibyte per read. Every escape kind starts 0 to 6 bytes before either
    // edge; the bad ones must make the file unreadable wherever they fall.
    QTemporaryDir root;
    // The edges are 65536 and 65536 + 1048576 = 1114112 bytes. They mirror the scanner's piece
    // sizes, so if those change these must follow, or the escapes no longer fall on a cut.
    constexpr qsizetype firstEdge = 64 * 1024;
    constexpr qsizetype secondEdge = firstEdge + 1024 * 1024;
    const QByteArray good[] = {"\\\"", "\\\\", "\\n", "\\u00e9", "\\uD83D\\uDE00"};
    const QByteArray bad[] = {"\\x", "\\u00g9", "\\u12\\\\", QByteArray("\x01", 1)};
    int file = 0;
    for (const qsizetype edge : {firstEdge, secondEdge}) {
        for (int before = 0; before <= 6; ++before) {
            for (const QByteArray &escape : good) {
                for (const bool isBad : {false, true}) {
                    const QByteArray insert = isBad ? bad[file % std::size(bad)] : escape;
                    const QByteArray content =
                        QByteArray(edge - before, 'a') + insert + QByteArray(1000, 'b') + "\\\\";
                    const QString path = root.path() + QStringLiteral("/p%1.json").arg(file++);
                    writeFile(path, "{\"" + longKey.toUtf8() + "\":\"" + content + "\",\"" + smallKey.toUtf8()
                                        + "\":\"all\"}");
                    SCOPED_TRACE(path.toStdString() + " " + insert.toStdString());
                    // Qt's parser supplies the expected text from the same file, so the test needs
                    // no decoder of its own.
                    const QJsonObject expected = [&] {
                        QFile raw(path);
                        raw.open(QIODevice::ReadOnly);
                        return QJsonDocument::fromJson(raw.readAll()).object();
                    }();
                    // (Qt's parser lets raw control characters through.)
                    if (!isBad) {
                        ASSERT_FALSE(expected.isEmpty());
                    }
                    auto prefs = openPreferences(path);
                    if (isBad) {
                        // The small key is well formed by itself, yet it must be absent: one bad
                        // escape makes the whole file unreadable, and exactly one ".unreadable-"
                        // file must appear beside it.
                        EXPECT_FALSE(prefs->contains(smallKey));
                        EXPECT_EQ(QDir(root.path()).entryList({QFileInfo(path).fileName() + ".unreadable-*"}).size(), 1);
                    } else {
                        EXPECT_EQ(prefs->value(smallKey).toString(), QStringLiteral("all"));
                        EXPECT_EQ(preferenceString(*prefs, longKey), expected.value(longKey).toString());
                    }
                }
            }
        }
    }
    // Cut off inside the long value, and right after a backslash.
    for (const QByteArray &end : {QByteArray("aaaa"), QByteArray("aaa\\")}) {
        const QString path = root.path() + QStringLiteral("/cut%1.json").arg(file++);
        // The value runs past the second edge and has no closing quote, so the scan reaches the
        // end of the file in a later piece. The second ending stops where the escaped character
        // should follow.
        writeFile(path, "{\"" + longKey.toUtf8() + "\":\"" + QByteArray(secondEdge + 100, 'a') + end);
        auto prefs = openPreferences(path);
        EXPECT_TRUE(prefs->allKeys().isEmpty());
        EXPECT_EQ(QDir(root.path()).entryList({QFileInfo(path).fileName() + ".unreadable-*"}).size(), 1);
    }
}
