// Hostile and oversized inputs: every public function must return, with a
// sane result, on inputs built to make backtracking patterns or naive string
// building blow up. (Speed is measured by the MIME benchmark, not here.)

#include "mime/attachment_discovery.h"
#include "mime/body_structure.h"
#include "mime/header_decoding.h"

#include "mime_test_support.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Counted in characters, each standing for one octet. Work that grows with the square of this size
// would already be noticeable.
constexpr int hostileSize = 32000;

// The division rounds down, so the result never exceeds the wanted size: a unit of three
// characters gives 10666 copies, or 31998 characters. The unit must not be empty, as its size is
// the divisor.
QString repeated(const QString &unit, int totalSize)
{
    return unit.repeated(totalSize / unit.size());
}

// The label identifies the input in failure messages, where the text itself would be far too long
// to print.
struct HostileInput {
    const char *label;
    QString text;
};

// Each input repeats or leaves unfinished one construct that a decoder searches for: encoded
// words, delimiters, quotes, parameters or folded lines. The boundary "a" is shared with the test
// below, which splits every input at it, so the hyphen lines are real delimiters there. The tiny
// parts have six characters each, and 60000 / 6 gives the ten thousand of the label.
QList<HostileInput> hostileInputs()
{
    return {
        {"spaces", QString(hostileSize, u' ')},
        {"spaces then angle", QStringLiteral("a") + QString(hostileSize, u' ') + QStringLiteral("<x")},
        {"newlines and spaces", repeated(QStringLiteral("\n \t"), hostileSize)},
        {"encoded word starts", repeated(QStringLiteral("=?"), hostileSize)},
        {"encoded word heads", repeated(QStringLiteral("=?a?B?"), hostileSize)},
        {"unfinished encoded word", QStringLiteral("=?utf-8?B?") + QString(hostileSize, u'A')},
        {"hyphens", repeated(QStringLiteral("--"), hostileSize)},
        {"hyphen lines", repeated(QStringLiteral("\n--a"), hostileSize)},
        {"stray delimiter without end", QStringLiteral("x\n--") + QString(hostileSize, u'a')},
        {"angle brackets", QString(hostileSize, u'<')},
        {"angle pairs", repeated(QStringLiteral("<>"), hostileSize)},
        {"unclosed quote", QStringLiteral("attachment; filename=\"") + QString(hostileSize, u'a')},
        {"backslashes in quote", QStringLiteral("attachment; filename=\"") + QString(hostileSize, u'\\')},
        {"escaped quotes", QStringLiteral("attachment; filename=\"") + repeated(QStringLiteral("\\\""), hostileSize)},
        {"quotes", QString(hostileSize, u'"')},
        {"semicolons", QStringLiteral("attachment") + repeated(QStringLiteral("; filename*0*="), hostileSize)},
        {"percent signs", repeated(QStringLiteral("%"), hostileSize)},
        {"equals signs", repeated(QStringLiteral("="), hostileSize)},
        {"header continuations", QStringLiteral("Content-Type: text/plain;") + repeated(QStringLiteral("\n x"), hostileSize)},
        {"header lines", repeated(QStringLiteral("Content-Type:\n"), hostileSize)},
        {"ten thousand tiny parts", QStringLiteral("Content-Type: multipart/mixed; boundary=a\n\n") +
                                        repeated(QStringLiteral("--a\nx\n"), 60000)},
        {"nested boundaries", repeated(QStringLiteral("Content-Type: multipart/mixed; boundary=a\n\n--a\n"), hostileSize)},
        {"high octets", repeated(octets("\xc3\xa0\xff\x85"), hostileSize)},
    };
}

// The checks are upper bounds, so an empty result passes: what matters is that each call returns
// and that its output does not outgrow its input.
TEST(HostileInput, EveryFunctionReturnsSaneResults)
{
    for (const HostileInput &input : hostileInputs()) {
        SCOPED_TRACE(input.label);
        const QString &text = input.text;
        const qsizetype size = text.size();

        EXPECT_LE(mimeHeaderValue(text, QStringLiteral("Content-Type")).size(), size);
        // The cached value has a fixed cap of its own, whatever the input size. The header
        // continuations make a value well beyond 16384 characters, so the cap is really reached
        // for there.
        EXPECT_LE(cachedMailHeaderValue(text, QStringLiteral("Content-Type")).size(), 16384);
        EXPECT_LE(decodeMimeWords(text).size(), size);
        EXPECT_LE(decodeMailHeader(text).size(), size);
        EXPECT_LE(repairUtf8Mojibake(text).size(), size);
        // Going back to bytes loses nothing, because the inputs hold no character above U+00FF.
        // Decoding UTF-8 gives at most one character per byte, even for invalid bytes.
        EXPECT_LE(decodeBytesForCharset(text.toLatin1(), QStringLiteral("utf-8")).size(), size);
        EXPECT_LE(decodeTransportText(text, QStringLiteral("shift_jis")).size(), size);
        EXPECT_LE(mimeCharset(text).size(), size);
        EXPECT_LE(senderNameFromMailHeader(text).size(), size);
        // The doubled bound leaves room for characters from U+0080 to U+00FF, which take two bytes
        // each when written as UTF-8.
        EXPECT_LE(quotedPrintableDecodeBytes(text).size(), 2 * size);

        // A text without a boundary is a valid outcome and counts as length zero.
        const std::optional<QString> boundary = mimeBoundary(text);
        EXPECT_LE(boundary.value_or(QString()).size(), size);
        for (const QString &part : mimeChildParts(text, QStringLiteral("a")))
            EXPECT_LE(part.size(), size);
        // An empty boundary is a possible argument too; here the number of parts is bounded, not
        // their length.
        EXPECT_LE(mimeChildParts(text, QString()).size(), size);
        EXPECT_LE(bodyAfterMimeHeaders(text).size(), size);
        EXPECT_LE(mimeTypeFromContentType(text).size(), size);
        // The same text goes through base64, quoted-printable and no transfer encoding at all, so
        // each input also meets decoders it was not written for.
        EXPECT_LE(decodeTransferText(text, QStringLiteral("base64"), QStringLiteral("utf-8")).size(), size);
        EXPECT_LE(decodeTransferText(text, QStringLiteral("quoted-printable"), QStringLiteral("utf-8")).size(), size);
        EXPECT_LE(decodeTransferText(text, QString(), QStringLiteral("utf-8")).size(), size);
        EXPECT_LE(decodeTransferBytes(text, QStringLiteral("base64")).size(), size);
        EXPECT_LE(extractMailPlainText(text).size(), size);
        EXPECT_LE(extractMailHtml(text).size(), size);

        EXPECT_LE(attachmentNameFromMimeHeaderValue(text).size(), size);
        EXPECT_LE(decodeRfc2231Value(text).size(), size);
        EXPECT_LE(percentDecodeBytes(text).size(), 2 * size);
        EXPECT_LE(attachmentNameFromMimePart(text).size(), size);
        // None of the inputs describes more than one attachment. The ten thousand tiny parts have
        // neither names nor a disposition, so they must not turn into ten thousand entries.
        EXPECT_LE(attachmentNamesFromMime(text).size(), 1);
        EXPECT_LE(attachmentNamesFromMimeHeaders(text).size(), size);
        EXPECT_LE(extractMailAttachments(text).size(), 1);
    }
}

TEST(HostileInput, UnclosedQuotedNamesEndWhereTheQuotedFormCan)
{
    // Backslashes only: the quoted form never closes, the value runs to the end.
    const QString backslashes = attachmentNameFromMimeHeaderValue(QStringLiteral("attachment; filename=\"") +
                                                                  QString(hostileSize, u'\\'));
    // The opening quote stays because no quoted form was recognised. The backslashes are still
    // unescaped in pairs, so 32000 of them become 16000.
    EXPECT_EQ(backslashes, QStringLiteral("\"") + QString(hostileSize / 2, u'\\'));
    // Escaped quotes only: the quoted form closes at the last quote.
    EXPECT_EQ(attachmentNameFromMimeHeaderValue(QStringLiteral("attachment; filename=\"a\\\"b\\\"c")),
              QStringLiteral("a\"b\\"));
}

// Builds parts that are marked as attachments but carry no file name, so names have to be made up
// for them. Each body is "x" and the part's number, which lets a test tell the parts apart.
QString multipartWithParts(int count)
{
    QString message = QStringLiteral("Content-Type: multipart/mixed; boundary=p\n\n");
    // The reservation just saves reallocations; the string may grow beyond it.
    message.reserve(count * 64);
    for (int i = 0; i < count; ++i) {
        message += QStringLiteral("--p\nContent-Type: application/octet-stream\nContent-Disposition: attachment\n\nx");
        message += QString::number(i);
        message += u'\n';
    }
    message += QStringLiteral("--p--\n");
    return message;
}

TEST(HostileInput, TenThousandParts)
{
    const QString message = multipartWithParts(10000);
    const QStringList names = attachmentNamesFromMime(message);
    // The first and last names are read next, which needs a list that is not empty.
    ASSERT_EQ(names.size(), 10000);
    EXPECT_EQ(names.first(), QStringLiteral("anexo"));
    // The first generated name has no suffix, and the last has its zero-based position, 9999, as
    // suffix.
    EXPECT_EQ(names.last(), QStringLiteral("anexo-9999"));

    const QList<MailAttachment> records = extractMailAttachments(message);
    ASSERT_EQ(records.size(), 10000);
    // The line break before a delimiter belongs to the delimiter, so it is not part of the
    // attachment.
    EXPECT_EQ(records.last().bytes, QByteArray("x9999"));

    // The header scan gives one general name for the whole message instead of one per part.
    EXPECT_EQ(attachmentNamesFromMimeHeaders(message), QStringList{QStringLiteral("arquivo anexado")});
    EXPECT_EQ(extractMailPlainText(message), QString());
}

TEST(HostileInput, FiftyLevelsOfNesting)
{
    QString part = QStringLiteral("Content-Type: text/plain; name=\"fundo.txt\"\n\nfundo");
    // Works from the inside out: level 50 wraps the text and level 1 ends up outermost. Each level
    // needs its own boundary, or an outer split would cut at inner delimiters. "--L1" is also the
    // beginning of the lines "--L10" to "--L19".
    for (int level = 50; level >= 1; --level) {
        const QString boundary = QStringLiteral("L") + QString::number(level);
        part = QStringLiteral("Content-Type: multipart/mixed; boundary=") + boundary + QStringLiteral("\n\n--") +
               boundary + u'\n' + part + QStringLiteral("\n--") + boundary + QStringLiteral("--");
    }
    // The functions that walk the part tree do not get as far as the innermost part, so it counts
    // neither as text nor as an attachment. The header scan at the end does not depend on depth
    // and still finds the name.
    EXPECT_EQ(extractMailPlainText(part), QString());
    EXPECT_EQ(attachmentNamesFromMime(part), QStringList());
    EXPECT_TRUE(extractMailAttachments(part).isEmpty());
    EXPECT_EQ(attachmentNamesFromMimeHeaders(part), QStringList{QStringLiteral("fundo.txt")});
}

TEST(LargeMessage, DecodesATwentyFiveMegabyteAttachment)
{
    // Base64 turns three bytes into four characters, so 19660800 bytes encode to exactly 25 MiB.
    // The size is divisible by three, which avoids padding, and by four, so that filling whole
    // 32-bit words leaves no byte uninitialised.
    QByteArray content(25 * 1024 * 1024 * 3 / 4, Qt::Uninitialized);
    // The fixed seed makes every run use the same bytes.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);

    QByteArray encoded = content.toBase64();
    QByteArray wrapped;
    // One newline for each full line of 76 characters and one more for the shorter last line.
    wrapped.reserve(encoded.size() + encoded.size() / 76 + 1);
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        // The last line has 24 characters, and without the minimum the append would read past the
        // end of the encoded data.
        wrapped.append(encoded.constData() + at, std::min<qsizetype>(76, encoded.size() - at));
        wrapped += '\n';
    }
    // The wrapped data ends with a newline, so the closing delimiter appended after it starts a
    // line of its own, as it must to be recognised.
    const QString message = QStringLiteral(
                                "From: a@example.com\nContent-Type: multipart/mixed; boundary=big\n\n"
                                "--big\nContent-Type: text/plain\n\ncorpo\n"
                                "--big\nContent-Type: application/zip\nContent-Disposition: attachment; "
                                "filename=\"grande.zip\"\nContent-Transfer-Encoding: base64\n\n") +
                            QString::fromLatin1(wrapped) + QStringLiteral("--big--\n");

    EXPECT_EQ(extractMailPlainText(message), QStringLiteral("corpo"));
    EXPECT_EQ(attachmentNamesFromMime(message), QStringList{QStringLiteral("grande.zip")});
    const QList<MailAttachment> records = extractMailAttachments(message);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].bytes.size(), content.size());
    // Compared as a condition, because an equality assertion would print both byte arrays, of
    // nearly 20 MB each, on failure.
    EXPECT_TRUE(records[0].bytes == content);
}

} // namespace
