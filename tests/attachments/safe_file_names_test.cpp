/*
 * Pins down how attachment names from mail become names that can be written to disk. Tables of
 * input and expected output fix exact results, while expectSafeName checks the rules a result must
 * meet without saying what it should be. The long list of hostile names goes through the rule
 * check alone, the encoded-word table through both. fileNameFromPath gets its own table, since it
 * picks a path segment and differs from the cleaning on a trailing separator.
 */
#include "attachment_test_support.h"

#include "attachments/safe_file_names.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Row type shared by the tables below. The label feeds SCOPED_TRACE, so a failing row is named in
// the output even though the assertions sit in one loop.
struct NameCase {
    const char *label;
    QString input;
    QString expected;
};

QString repeated(QChar c, int count)
{
    return QString(count, c);
}

// What every safe name must satisfy, whatever came in.
void expectSafeName(const QString &input)
{
    // Static, so the pattern is compiled once for all calls. It covers control characters, the
    // bidirectional embedding, override and isolate marks, both path separators and the characters
    // Windows forbids in names.
    static const QRegularExpression unsafe(QStringLiteral(
        "[\\x{00}-\\x{1F}\\x{7F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\\\/:*?\"<>|]"));
    // Anchored at both ends, so a stem has to equal a device name: "con" matches, "console" and
    // "com10" do not.
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString name = safeAttachmentFileName(input);
    SCOPED_TRACE(("input: " + input + " -> " + name).toStdString());
    EXPECT_FALSE(name.isEmpty());
    // Size is counted in UTF-16 units here and in encoded bytes on the next line. Neither limit
    // implies the other: 150 "ç" are 150 units but 300 bytes.
    EXPECT_LE(name.size(), AttachmentNames::maxCharacters);
    EXPECT_LE(name.toUtf8().size(), AttachmentNames::maxUtf8Bytes);
    EXPECT_FALSE(name.contains(unsafe));
    EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
    EXPECT_FALSE(name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')));
    // Takes the text before the first dot, because Windows reserves a device name whatever
    // extension follows. "Com1.tar.gz" is therefore judged by "Com1".
    EXPECT_FALSE(device.match(name.section(QLatin1Char('.'), 0, 0)).hasMatch());
    EXPECT_NE(name, QStringLiteral(".."));
    // A name that survives the round trip through the file system encoding
    // unchanged (no lone surrogates).
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);
}

} // namespace

TEST(SafeAttachmentFileName, CleansNamesAsExpected)
{
    // Separators cut the path, control and direction marks vanish, and forbidden characters each
    // become one underscore, so seven of them give seven. The long rows show the 180-unit limit:
    // 176 letters plus ".pdf" make 180, but a 149-letter extension is cut like ordinary text, 150
    // + 1 + 29. With 179 letters and a space the cut lands on the space, which is trimmed. With
    // 179 letters and an emoji it would land inside the pair, so the emoji goes entirely.
    const QList<NameCase> cases = {
        {"plain name stays", "relatório 2024.pdf", "relatório 2024.pdf"},
        {"slash path keeps the last segment", "pasta/sub/relatorio.pdf", "relatorio.pdf"},
        {"backslash path keeps the last segment", "C:\\Users\\ana\\..\\nota.txt", "nota.txt"},
        {"climbing path", "../../../etc/passwd", "passwd"},
        {"trailing separator", "pasta/", "anexo"},
        {"empty", "", "anexo"},
        {"dot dot", "..", "anexo"},
        {"only dots and spaces", " . .. . ", "anexo"},
        {"only control characters", QString::fromUtf8("\x01\x02\x7f\t"), "anexo"},
        {"control characters removed", QString::fromUtf8("a\tb\nc\x1b.txt"), "abc.txt"},
        {"right-to-left override", QString::fromUtf8("fatura\u202Efdp.exe"), "faturafdp.exe"},
        {"isolates and embeddings",
         QString::fromUtf8("\u2066a\u2069\u202Ab\u202C.txt"), "ab.txt"},
        {"forbidden characters", "a:b*c?d\"e<f>g|h.txt", "a_b_c_d_e_f_g_h.txt"},
        {"only forbidden characters", ":*?\"<>|", "_______"},
        {"leading dots", "...bashrc", "bashrc"},
        {"leading dots and blanks", ". . .\u3000.profile", "profile"},
        {"trailing dots and spaces", "nome.txt. . ", "nome.txt"},
        {"surrounding blanks", "  nome.txt  ", "nome.txt"},
        {"device name", "CON", "_CON"},
        {"device name with extension", "con.txt", "_con.txt"},
        {"device name mixed case", "nUl.txt", "_nUl.txt"},
        {"device name with two dots", "Com1.tar.gz", "_Com1.tar.gz"},
        {"printer port", "lpt9", "_lpt9"},
        {"aux", "aux.log", "_aux.log"},
        {"not a device: com10", "com10.txt", "com10.txt"},
        {"not a device: console", "console.txt", "console.txt"},
        {"device name revealed by cleaning", "pasta/  con.txt", "_con.txt"},
        {"long name keeps its extension", repeated('a', 296) + ".pdf", repeated('a', 176) + ".pdf"},
        {"long extension is not kept", repeated('a', 150) + "." + repeated('b', 149),
         repeated('a', 150) + "." + repeated('b', 29)},
        {"cut never ends in a space", repeated('a', 179) + " " + repeated('b', 120), repeated('a', 179)},
        {"cut never splits a surrogate pair", repeated('a', 179) + QString::fromUtf8("😀") + repeated('b', 50),
         repeated('a', 179)},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(safeAttachmentFileName(c.input), c.expected);
    }
}

// These names stay below 180 units, so the 200-byte limit alone decides the cut. The extension is
// set aside first and the stem gets the remaining bytes.
TEST(SafeAttachmentFileName, MultiByteNamesFitTheByteLimitOfTheFileSystem)
{
    // The stem may use 200 - 4 = 196 bytes, which is 98 letters of two bytes.
    const QString name = repeated(QChar(0x00E7), 150) + ".pdf";  // 300 bytes of "ç"
    const QString safe = safeAttachmentFileName(name);
    EXPECT_EQ(safe, repeated(QChar(0x00E7), 98) + ".pdf");

    // ".docx" takes 5 bytes and leaves 195, exactly 65 characters of three bytes.
    const QString cjk = repeated(QChar(0x6587), 170) + ".docx";  // 3 bytes each
    EXPECT_EQ(safeAttachmentFileName(cjk), repeated(QChar(0x6587), 65) + ".docx");

    // Four bytes and two UTF-16 units each: the cut falls between pairs.
    const QString emoji = QString::fromUtf8("😀").repeated(60) + ".txt";
    EXPECT_EQ(safeAttachmentFileName(emoji), QString::fromUtf8("😀").repeated(49) + ".txt");
    // The single "a" shifts the boundary: 1 + 49 * 4 + 4 is 201, one byte too many, so 48 emoji
    // remain and the name ends at 197 bytes.
    const QString mixed = "a" + QString::fromUtf8("😀").repeated(60) + ".txt";
    EXPECT_EQ(safeAttachmentFileName(mixed), "a" + QString::fromUtf8("😀").repeated(48) + ".txt");
}

TEST(SafeAttachmentFileName, EveryHostileNameBecomesSafe)
{
    // Several rows aim at the order of steps. The explicit length 2 keeps the leading NUL, which
    // would otherwise end the string. The 179 "x" and a dot put the cut right after the dot. The
    // row of dots and spaces has 190 of them in front, so cutting to 180 before trimming would
    // leave no usable text. "con" with 200 spaces becomes a device name once it is cut and
    // trimmed, so that check must hold for the final result.
    const QStringList hostile = {
        "", ".", "..", "...", "/", "\\", "//..//", "../", "..\\..\\windows\\system32\\cmd.exe",
        "/etc/passwd", "C:", "C:\\", "\\\\server\\share\\x.txt", "a/..", "x/.",
        QString::fromUtf8("\u202Eexe.txt"), QString::fromUtf8("a\u2067\u2068\u2069"),
        QString::fromUtf8("\x00\x01", 2), "CON", "con", "cOn.", "CON.", "con .txt", "nul.txt", "NUL.tar.gz",
        "COM1", "com9.x", "LPT1.", "prn", "aux..", ":::", "???", "***.***", "<>|\"",
        " .hidden", ".. ..", repeated('.', 300), repeated(' ', 300), repeated('/', 300),
        repeated('x', 300), repeated('x', 179) + "." + repeated('y', 200),
        repeated(QChar(0x00E9), 300), repeated(QChar(0x6587), 300) + ".pdf",
        QString::fromUtf8("😀").repeated(200), "a" + QString::fromUtf8("😀").repeated(100) + ".zip",
        repeated('.', 10) + repeated(' ', 170) + repeated('.', 10) + repeated('z', 200),
        "con" + repeated(' ', 200) + "x",
    };
    for (const QString &name : hostile) expectSafeName(name);
}

TEST(FileNameFromPath, TakesTheLastSegment)
{
    // Both separators count, even mixed in one path. A trailing one is skipped here, giving
    // "pasta", whereas safeAttachmentFileName turns "pasta/" into "anexo". The fallback appears
    // when no segment exists.
    const QList<NameCase> cases = {
        {"unix path", "/home/ana/fotos/praia.jpg", "praia.jpg"},
        {"windows path", "C:\\Users\\ana\\Desktop\\nota.txt", "nota.txt"},
        {"mixed separators", "C:/Users\\ana/x.doc", "x.doc"},
        {"bare name", "leia-me", "leia-me"},
        {"trailing separator", "/tmp/pasta/", "pasta"},
        {"no segment at all", "/", "anexo"},
        {"empty", "", "anexo"},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fileNameFromPath(c.input), c.expected);
    }
}

TEST(SafeAttachmentFileName, EncodedWordsAreDecodedBeforeCleaning)
{
    // Cleaning first would replace the question marks of the encoded word and leave nothing to
    // decode, while its hidden slashes would come through later. In the second row =2F decodes to
    // a slash, so the text becomes "../../segredo.txt" and loses its path. In the sixth row
    // =3A=2A=3F becomes ":*?" and then three underscores.
    const QList<NameCase> cases = {
        {"base64 word with a climbing path",
         "=?UTF-8?B?" + QString::fromLatin1(QByteArray("../../segredo.txt").toBase64()) + "?=", "segredo.txt"},
        {"quoted-printable slashes", "=?utf-8?q?..=2F..=2Fsegredo.txt?=", "segredo.txt"},
        {"right-to-left override in an encoded word",
         "=?UTF-8?B?" + QString::fromLatin1(QString::fromUtf8("fatura\u202Efdp.exe").toUtf8().toBase64()) + "?=",
         "faturafdp.exe"},
        {"device name in an encoded word", "=?utf-8?q?CON.txt?=", "_CON.txt"},
        {"control character in an encoded word", "=?utf-8?q?a=00b=0D=0A.txt?=", "ab.txt"},
        {"forbidden characters in an encoded word", "=?utf-8?q?a=3A=2A=3F.txt?=", "a___.txt"},
        {"accented name", "=?iso-8859-1?q?relat=F3rio.pdf?=", QString::fromUtf8("relatório.pdf")},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(safeAttachmentFileName(c.input), c.expected);
        expectSafeName(c.input);
    }
}
