// A long body is shown as pieces: every piece within the limit, cut at line
// ends first, then after a space, never inside a surrogate pair or a CR LF,
// and nothing of the text lost or repeated.

#include "screens/reader/body_chunk_model.h"
#include "screens/reader/body_chunks.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// What lies between two pieces: a line break that was left out, or nothing.
bool isDroppedSeparator(QStringView gap)
{
    // Whole strings are compared, so a gap of two line feeds is refused: at most one line break
    // may be left out between two pieces.
    return gap.isEmpty() || gap == u"\n" || gap == u"\r\n" || gap == u"\r";
}

// Checks the rules for any text and limit without knowing the expected pieces. The first piece
// starts at 0, the last ends at the end of the text, and each gap is empty or one line break;
// together this shows that nothing else is lost. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void expectWellCut(const QString &text, qsizetype limit)
{
    const QList<BodyChunk> chunks = splitBodyIntoChunks(text, limit);
    ASSERT_FALSE(chunks.isEmpty());
    EXPECT_EQ(chunks.first().start, 0);
    EXPECT_EQ(chunks.last().start + chunks.last().length, text.size());
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const BodyChunk &chunk = chunks[i];
        EXPECT_LE(chunk.length, limit) << "piece " << i;
        // An empty piece, such as the single one of an empty text, has no first or last unit to
        // look at.
        if (chunk.length > 0) {
            EXPECT_FALSE(text[chunk.start].isLowSurrogate()) << "piece " << i;
            EXPECT_FALSE(text[chunk.start + chunk.length - 1].isHighSurrogate()) << "piece " << i;
        }
        if (i == 0) continue;
        const BodyChunk &before = chunks[i - 1];
        const qsizetype gapStart = before.start + before.length;
        // A start before the end of the previous piece would mean that text is shown twice.
        ASSERT_GE(chunk.start, gapStart) << "piece " << i;
        const QStringView gap = QStringView(text).mid(gapStart, chunk.start - gapStart);
        EXPECT_TRUE(isDroppedSeparator(gap)) << "piece " << i << " gap " << gap.toString().toStdString();
        // A CR LF is left out whole or kept whole.
        if (gap.isEmpty() && chunk.length > 0)
            EXPECT_FALSE(text[chunk.start] == u'\n' && gapStart > 0 && text[gapStart - 1] == u'\r');
    }
}

// Gives the text of each piece. Line breaks left out between pieces do not appear, so the expected
// lists in the table omit them too.
QList<QString> pieces(const QString &text, qsizetype limit)
{
    QList<QString> out;
    for (const BodyChunk &chunk : splitBodyIntoChunks(text, limit)) out.append(text.mid(chunk.start, chunk.length));
    return out;
}

} // namespace

TEST(BodyChunks, CutsWhereTheReaderExpects)
{
    struct Case {
        const char *what;
        QString text;
        qsizetype limit;
        QList<QString> expected;
    };
    const QString surrogatePair = QString::fromUtf8("\xF0\x9F\x98\x80");  // one emoji, two UTF-16 units
    // In the third row the line feeds are at 3, 7 and 11; with a limit of 9 the one at 7 is the
    // last that fits, and it is dropped. With a limit of 4, the line feed of aaaa/bbbb is at 4,
    // just after a full piece, and still counts. A space, unlike a line break, stays at the end of
    // its piece. In the emoji row a cut at 4 would split the pair at 3 and 4, so it moves back to
    // 3.
    const QList<Case> cases = {
        {"short text is one piece, as it is", QStringLiteral("um\ndois\n"), 10, {QStringLiteral("um\ndois\n")}},
        {"empty text is one empty piece", QString(), 10, {QString()}},
        {"at the last line end within the limit", QStringLiteral("aaa\nbbb\nccc\nddd"), 9,
         {QStringLiteral("aaa\nbbb"), QStringLiteral("ccc\nddd")}},
        {"a line end right at the limit still counts", QStringLiteral("aaaa\nbbbb"), 4,
         {QStringLiteral("aaaa"), QStringLiteral("bbbb")}},
        {"CR LF is left out whole", QStringLiteral("aaa\r\nbbb\r\nccc"), 6,
         {QStringLiteral("aaa"), QStringLiteral("bbb"), QStringLiteral("ccc")}},
        {"empty lines stay", QStringLiteral("aaa\n\n\nbbb"), 4, {QStringLiteral("aaa\n"), QStringLiteral("\nbbb")}},
        {"a long line is cut after its last space", QStringLiteral("uma linha longa demais"), 10,
         {QStringLiteral("uma linha "), QStringLiteral("longa "), QStringLiteral("demais")}},
        {"a long word is cut at the limit", QStringLiteral("abcdefghij"), 4,
         {QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ij")}},
        {"never inside a surrogate pair", QStringLiteral("abc") + surrogatePair + QStringLiteral("de"), 4,
         {QStringLiteral("abc"), surrogatePair + QStringLiteral("de")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pieces(c.text, c.limit), c.expected);
        expectWellCut(c.text, c.limit);
    }
}

TEST(BodyChunks, AMegabyteOfMixedTextIsCutIntoBoundedPiecesThatLoseNothing)
{
    // Lines of every length, long unbroken runs, CR LF and LF, emoji.
    QString text;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xA7");
    // The moduli 97, 13, 7, 11 and 3 are different primes, so the features keep meeting in new
    // combinations. Where i is a multiple of 97 the run of letters is empty, which also gives
    // short and blank lines.
    for (int i = 0; text.size() < 1'000'000; ++i) {
        text += QString(i % 97, QLatin1Char('a' + i % 26));
        if (i % 13 == 0) text += QString(9000, QLatin1Char('x'));
        if (i % 7 == 0) text += emoji.repeated(i % 5);
        if (i % 11 == 0) text += QStringLiteral(" palavra ").repeated(i % 600);
        text += (i % 3 == 0) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    expectWellCut(text, defaultBodyChunkLength);
    // A tiny odd limit puts cuts almost everywhere: the runs of 9000 letters are split over and
    // over, and four emoji in a row are eight units, so a cut seven units from their start would
    // fall inside the last pair.
    expectWellCut(text, 7);
}

TEST(BodyChunkModel, ShowsThePiecesAndKeepsThemForTheSameText)
{
    BodyChunkModel model;
    // A reset makes a view rebuild its rows, so the number of resets tells whether the model
    // really replaced its pieces.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // This is 12000 units in lines of six, enough for more than one piece, as the check on the row
    // count confirms.
    const QString body = QStringLiteral("linha\n").repeated(2000);
    model.setText(body);
    ASSERT_EQ(resets.size(), 1);
    ASSERT_GT(model.rowCount(), 1);
    QString joined;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString piece = model.data(model.index(row), BodyChunkModel::ChunkTextRole).toString();
        EXPECT_LE(piece.size(), defaultBodyChunkLength);
        // Puts back the line break left out after each piece. The last piece gets one too, which
        // is why the expected text has one more than the body.
        joined += piece + QLatin1Char('\n');
    }
    EXPECT_EQ(joined, body + QLatin1Char('\n'));  // every piece here ends a line

    model.setText(QString(body));  // an equal copy keeps the list and its scroll position
    EXPECT_EQ(resets.size(), 1);
    model.setText(QStringLiteral("outra"));
    EXPECT_EQ(resets.size(), 2);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.text(), QStringLiteral("outra"));
}
