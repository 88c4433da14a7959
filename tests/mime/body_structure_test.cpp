#include "mime/body_structure.h"
#include "text/octet_text.h"

#include <QRegularExpression>

#include <iterator>
#include <random>

#include "mime_test_support.h"

#include <gtest/gtest.h>

namespace {

// A text/plain part wrapped in `levels` multipart/mixed ancestors.
QString nestedTextMessage(int levels, const QString &text)
{
    QString part = QStringLiteral("Content-Type: text/plain; charset=utf-8\n\n") + text;
    for (int level = levels; level >= 1; --level) {
        const QString boundary = QStringLiteral("b") + QString::number(level);
        part = QStringLiteral("Content-Type: multipart/mixed; boundary=\"") + boundary + QStringLiteral("\"\n\n--") +
               boundary + u'\n' + part + QStringLiteral("\n--") + boundary + QStringLiteral("--\n");
    }
    return part;
}

TEST(MimeBoundary, ReadsTheBoundaryParameter)
{
    struct Case {
        const char *contentType;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"multipart/mixed; boundary=\"abc123\"", QStringLiteral("abc123")},
        {"multipart/alternative; BOUNDARY=simple; charset=x", QStringLiteral("simple")},
        {"multipart/mixed; boundary=\"  padded \"", QStringLiteral("padded")},
        {"multipart/mixed; boundary=\"   \"", QString()},
        {"text/plain; charset=utf-8", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mimeBoundary(QString::fromLatin1(c.contentType)), c.expected) << c.contentType;
}

TEST(MimeTypeFromContentType, LowerCasesAndDefaults)
{
    EXPECT_EQ(mimeTypeFromContentType(QStringLiteral(" Text/HTML ; charset=utf-8")), QStringLiteral("text/html"));
    EXPECT_EQ(mimeTypeFromContentType(QStringLiteral("image/PNG")), QStringLiteral("image/png"));
    EXPECT_EQ(mimeTypeFromContentType(QString()), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(mimeTypeFromContentType(QStringLiteral(" ; name=x")), QStringLiteral("application/octet-stream"));
}

TEST(BodyAfterMimeHeaders, SplitsHeaderBlockFromBody)
{
    struct Case {
        const char *part;
        const char *expected;
    };
    const Case cases[] = {
        {"Content-Type: text/plain\n\nbody\n\nmore", "body\n\nmore"},
        {"Content-Type: text/plain\r\n\r\nbody\r\nline", "body\nline"},
        // All blank or white-space-only lines go, the first line keeps its indent.
        {"A: b\n \n\t\n\n  indented", "  indented"},
        // No blank line: all header, or a part without header block.
        {"Content-Type: text/plain; charset=utf-8", ""},
        {"  mime-version: 1.0\nContent-Type: text/plain", ""},
        {"just some text\nwithout headers", "just some text\nwithout headers"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bodyAfterMimeHeaders(octets(c.part)), octets(c.expected)) << c.part;
}

TEST(MimeChildParts, CutsPartsBetweenDelimiterLines)
{
    struct Case {
        const char *text;
        QStringList expected;
    };
    const Case cases[] = {
        {"Content-Type: multipart/mixed; boundary=XY\n\npreamble\n--XY\nA: 1\n\none\n--XY\n\ntwo\n--XY--\nepilogue\n",
         {QStringLiteral("A: 1\n\none"), QStringLiteral("two")}},
        // Trailing white space on a delimiter line is allowed, leading is not.
        {"H: v\n\n--XY  \none\n  --XY\nstill one\n--XY--\t\n", {QStringLiteral("one\n  --XY\nstill one")}},
        // No closing delimiter: the last part still counts; empty parts vanish.
        {"H: v\n\n--XY\n\n--XY\nonly\npart", {QStringLiteral("only\npart")}},
        // The delimiter only inside longer lines: no parts at all.
        {"H: v\n\nsee --XY here\nx--XY\n", {}},
        {"H: v\n\nno delimiter", {}},
        // A longer boundary that starts with this one, and text after a closing
        // delimiter on its line: neither is a delimiter line.
        {"H: v\n\n--XY\none\n--XYZ\nstill one\n--XY-- x\nand still\n--XY--", {QStringLiteral("one\n--XYZ\nstill one\n--XY-- x\nand still")}},
        // Parts after the closing delimiter are ignored; a delimiter at the very end.
        {"H: v\n\n--XY\none\n--XY--\n--XY\ntwo\n", {QStringLiteral("one")}},
        {"H: v\n\n--XY\none\n--XY", {QStringLiteral("one")}},
        // Other white space than spaces after a delimiter, and a CR before the line feed.
        {"H: v\n\n--XY\r\none\r\n--XY\f\ntwo\n--XY--\r\n", {QStringLiteral("one"), QStringLiteral("two")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mimeChildParts(octets(c.text), QStringLiteral("XY")), c.expected) << c.text;
}

namespace {

// The parts as reading the body line by line finds them: a line is a
// delimiter line when, without its trailing white space, it is the delimiter.
QStringList childPartsLineByLine(QStringView body, const QString &boundary)
{
    const QString delimiter = QStringLiteral("--") + boundary;
    const QString closing = delimiter + QStringLiteral("--");
    QStringList parts;
    qsizetype partStart = -1;
    const auto finishPart = [&](qsizetype partEnd) {
        const QStringView part = partStart < 0 ? QStringView() : OctetText::trimmed(body.mid(partStart, partEnd - partStart));
        if (!part.isEmpty())
            parts.append(part.toString());
    };
    qsizetype lineStart = 0;
    for (const QStringView line : body.split(u'\n')) {
        const QStringView content = OctetText::trimmedRight(line);
        if (content == closing) {
            finishPart(lineStart);
            return parts;
        }
        if (content == delimiter) {
            finishPart(lineStart);
            partStart = lineStart + line.size() + 1;
        }
        lineStart += line.size() + 1;
    }
    finishPart(body.size());
    return parts;
}

} // namespace

TEST(MimeChildParts, FindsTheSameDelimiterLinesAsReadingLineByLine)
{
    const char *const pieces[] = {"--XY", "--XY--", "--XYZ", "-", "X", " ", "\t", "\r", "\f", "a", "\n", "\n", "\n"};
    std::mt19937 random(23);
    std::uniform_int_distribution<int> piece(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        QString body;
        for (int k = length(random); k > 0; --k)
            body += QLatin1StringView(pieces[piece(random)]);
        ASSERT_EQ(mimeChildPartsOfBody(body, QStringLiteral("XY")), childPartsLineByLine(body, QStringLiteral("XY")))
            << body.toStdString();
    }
}

TEST(MimeChildParts, KeepsUtf8OctetsAtTheEndOfAPart)
{
    // A part ending in "à" (C3 A0) must keep its last octet when trimmed.
    const QString text = QStringLiteral("H: v\n\n--XY\n") + utf8Octets(QStringLiteral("até já à")) +
                         QStringLiteral("\n--XY--\n");
    const QStringList parts = mimeChildParts(text, QStringLiteral("XY"));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(decodeTransferText(parts[0], QString(), QStringLiteral("utf-8")), QStringLiteral("até já à"));
}

TEST(DecodeTransferText, DecodesByEncodingAndCharset)
{
    struct Case {
        QString body;
        const char *encoding;
        const char *charset;
        QString expected;
    };
    const Case cases[] = {
        {octets("Caf=C3=A9 com p=\n=C3=A3o"), "quoted-printable", "utf-8", QStringLiteral("Café com pão")},
        {octets("Caf=E9"), "Quoted-Printable", "iso-8859-1", QStringLiteral("Café")},
        {octets("T2zDoSwg\nbXVuZG8h\n"), "BASE64", "utf-8", QStringLiteral("Olá, mundo!")},
        {octets("T2zDoSwg\nbXVu*G8h"), "base64", "utf-8", QStringLiteral("T2zDoSwg\nbXVu*G8h")},
        {utf8Octets(QStringLiteral("8bit ação")), "8bit", "utf-8", QStringLiteral("8bit ação")},
        {utf8Octets(QStringLiteral("ação")), "8bit", "iso-8859-1", utf8Octets(QStringLiteral("ação"))},
        {octets("\x93smart\x94"), "8bit", "windows-1252", QStringLiteral("“smart”")},
        // Soft line breaks go whatever the encoding; stray delimiters go too.
        {octets("one=\ntwo\n--outer--\n"), "7bit", "utf-8", QStringLiteral("onetwo")},
        {octets("text\n--b1\nmore"), "", "utf-8", QStringLiteral("text\n--b1\nmore")},
        {octets("  padded  \n"), "", "utf-8", QStringLiteral("padded")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decodeTransferText(c.body, QString::fromLatin1(c.encoding), QString::fromLatin1(c.charset)),
                  c.expected)
            << c.body.toStdString();
    }
}

TEST(DecodeTransferBytes, DecodesOrGivesEmptyOnBadBase64)
{
    EXPECT_EQ(decodeTransferBytes(octets("AAEC\n/w==\n"), QStringLiteral("base64")), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_EQ(decodeTransferBytes(octets("AAEC/w="), QStringLiteral("base64")), QByteArray());
    EXPECT_EQ(decodeTransferBytes(octets("AA!C"), QStringLiteral("base64")), QByteArray());
    EXPECT_EQ(decodeTransferBytes(octets("a=3Db =\nc"), QStringLiteral("quoted-printable")), QByteArray("a=b c"));
    EXPECT_EQ(decodeTransferBytes(octets("raw\xff\n--x--"), QStringLiteral("binary")), QByteArray("raw\xff\n--x--"));
}

const char *const alternativeMessage =
    "From: a@example.com\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\n"
    "\n"
    "--alt\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "Ol=C3=A1 texto\n"
    "--alt\n"
    "Content-Type: text/html; charset=utf-8\n"
    "\n"
    "<p>Ol\xc3\xa1 html</p>\n"
    "--alt--\n";

TEST(ExtractMailText, TakesThePartOfTheWantedType)
{
    EXPECT_EQ(extractMailPlainText(octets(alternativeMessage)), QStringLiteral("Olá texto"));
    EXPECT_EQ(extractMailHtml(octets(alternativeMessage)), QStringLiteral("<p>Olá html</p>"));
}

TEST(ExtractMailText, SkipsBlankAttachedAndImageParts)
{
    const QString message = octets(
        "Content-Type: multipart/mixed; boundary=m\n\n"
        "--m\nContent-Type: text/plain\n\n   \n\t\n"
        "--m\nContent-Type: image/png\n\nnot text\n"
        "--m\nContent-Type: text/plain\nContent-Disposition: attachment; filename=a.txt\n\nattached\n"
        "--m\nContent-Type: text/html\n\n<b>html</b>\n"
        "--m--\n");
    EXPECT_EQ(extractMailPlainText(message), QString());
    EXPECT_EQ(extractMailHtml(message), QStringLiteral("<b>html</b>"));
}

TEST(ExtractMailText, StructureRules)
{
    // Without Content-Type a part is plain text.
    EXPECT_EQ(extractMailPlainText(octets("Subject: x\n\nhello")), QStringLiteral("hello"));
    // A multipart without boundary yields nothing.
    EXPECT_EQ(extractMailPlainText(octets("Content-Type: multipart/mixed\n\nhello")), QString());
    // An embedded message is not descended into.
    EXPECT_EQ(extractMailPlainText(octets("Content-Type: message/rfc822\n\nContent-Type: text/plain\n\ninner")),
              QString());
    // The body's own text is found through nested multiparts.
    EXPECT_EQ(extractMailPlainText(nestedTextMessage(3, QStringLiteral("fundo"))), QStringLiteral("fundo"));
}

TEST(ExtractMailText, StopsBelowTwelveMultipartLevels)
{
    EXPECT_EQ(extractMailPlainText(nestedTextMessage(12, QStringLiteral("achado"))), QStringLiteral("achado"));
    EXPECT_EQ(extractMailPlainText(nestedTextMessage(13, QStringLiteral("perdido"))), QString());
}

} // namespace

// One walk gives both texts, each as the search for it alone would.
TEST(ExtractMailTextParts, GivesWhatTheSeparateSearchesGive)
{
    const char *messages[] = {
        // Top-level single part: its text, blank or not.
        "Content-Type: text/plain; charset=utf-8\n\n\xc2\xa0\n",
        "Content-Type: text/html\n\n<p>x</p>\n",
        // A blank first part is passed over inside a multipart.
        "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\n \n"
        "--b\nContent-Type: text/html\n\n<p>h</p>\n--b\nContent-Type: text/plain\n\nsegundo\n--b--\n",
        // Attached text is no body text.
        "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n"
        "Content-Disposition: attachment\n\nanexo\n--m\nContent-Type: text/html\n\n<b>corpo</b>\n--m--\n",
        "",
    };
    for (const char *message : messages) {
        const QString raw = QString::fromLatin1(message);
        SCOPED_TRACE(message);
        const MailTextParts parts = extractMailTextParts(raw);
        EXPECT_EQ(parts.plainText, extractMailPlainText(raw));
        EXPECT_EQ(parts.html, extractMailHtml(raw));
    }
    const MailTextParts blank = extractMailTextParts(QString::fromLatin1(messages[0]));
    EXPECT_EQ(blank.plainText, QString(QChar(0xA0)));
    const MailTextParts second = extractMailTextParts(QString::fromLatin1(messages[2]));
    EXPECT_EQ(second.plainText, QStringLiteral("segundo"));
    EXPECT_EQ(second.html, QStringLiteral("<p>h</p>"));
}

// The boundary is read by a scan; it must give what the parameter pattern
// gives, on texts made of the pieces where the two could part ways.
TEST(MimeBoundary, AgreesWithTheParameterPattern)
{
    static const QRegularExpression pattern(QStringLiteral("boundary=\"?([^\";\\n]+)\"?"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString pieces[] = {QStringLiteral("boundary="), QStringLiteral("BoUnDaRy="), QStringLiteral("boundary"),
                              QStringLiteral("\""),        QStringLiteral(";"),         QStringLiteral("\n"),
                              QStringLiteral(" "),         QStringLiteral("ab"),        QStringLiteral("\u00e9"),
                              QStringLiteral("=")};
    std::mt19937 random(17);
    for (int round = 0; round < 3000; ++round) {
        QString contentType;
        for (int i = round % 9; i > 0; --i)
            contentType += pieces[std::uniform_int_distribution<int>(0, std::size(pieces) - 1)(random)];
        const QRegularExpressionMatch match = pattern.match(contentType);
        const std::optional<QString> expected = match.hasMatch()
            ? std::optional<QString>(match.captured(1).trimmed())
            : std::nullopt;
        ASSERT_EQ(mimeBoundary(contentType), expected) << contentType.toStdString();
    }
}
