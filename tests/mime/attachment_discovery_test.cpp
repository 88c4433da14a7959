/*
 * Checks the attachment code from its smallest helpers up to whole messages. Header values are
 * first reduced to file names, with generated names standing in where a part gives none. One
 * shared message, mixedMessage, then runs through both the name listing and the record extraction,
 * so that their different treatment of repeated names and undecodable data can be compared. The
 * remaining tests cover a scan over header lines for truncated mail, the nesting limit that both
 * walks keep, and a quick octet check that may answer yes too often but must not answer no when
 * the walk finds a name.
 */
#include "mime/attachment_discovery.h"

#include "mime_test_support.h"
#include "support/mail_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(AttachmentNameFromMimeHeaderValue, ReadsEveryParameterForm)
{
    // Both columns are QString rather than char arrays because some rows hold UTF-8 octets, one
    // per character, and others real characters above 127.
    struct Case {
        QString value;
        QString expected;
    };
    // Continuation numbers sort as numbers and may have gaps: pieces 10, 2 and 0 join as "a", "b",
    // "c.txt", where sorting them as text would put 10 before 2 and give "ac.txtb". The charset
    // stands in piece 0 alone but applies to the later pieces too, even when piece 1 comes first
    // in the header. An empty filename counts as no name.
    const Case cases[] = {
        // RFC 2231 continuations with charset and percent escapes, in any order.
        {QStringLiteral("attachment; filename*0*=utf-8''rel%C3%A1; filename*1*=t%C3%B3rio.pdf"),
         QStringLiteral("relátório.pdf")},
        {QStringLiteral("attachment; filename*1*=t%C3%B3rio.pdf; filename*0*=utf-8''rel%C3%A1"),
         QStringLiteral("relátório.pdf")},
        {QStringLiteral("attachment; filename*10=\"c.txt\"; filename*2=\"b\"; filename*0=\"a\""),
         QStringLiteral("abc.txt")},
        // Continuations without the trailing asterisk are not percent-decoded.
        {QStringLiteral("attachment; filename*0=\"caf\"; filename*1=\"%C3%A9.txt\""), QStringLiteral("caf%C3%A9.txt")},
        {QStringLiteral("attachment; filename*0=\"=?utf-8?Q?caf=C3=A9?=\"; filename*1=\".txt\""),
         QStringLiteral("café.txt")},
        // A single extended value wins over the plain one.
        {QStringLiteral("attachment; filename*=utf-8''caf%C3%A9.pdf; filename=\"fallback.pdf\""),
         QStringLiteral("café.pdf")},
        {QStringLiteral("attachment; filename=\"fallback.pdf\"; filename*=iso-8859-1'pt'caf%E9.pdf"),
         QStringLiteral("café.pdf")},
        // Plain values: quoted with escapes, encoded words, unquoted.
        {QStringLiteral("attachment; filename=\"a \\\"b\\\".txt\""), QStringLiteral("a \"b\".txt")},
        {QStringLiteral("attachment; filename=\"=?utf-8?B?w6kudHh0?=\""), QStringLiteral("é.txt")},
        {QStringLiteral("attachment; filename=plain.txt; size=3"), QStringLiteral("plain.txt")},
        {QStringLiteral("attachment; filename = \" spaced.txt \""), QStringLiteral("spaced.txt")},
        // Raw 8-bit UTF-8 names are read as UTF-8.
        {QStringLiteral("attachment; filename=\"") + utf8Octets(QStringLiteral("relatório.pdf")) + u'"',
         QStringLiteral("relatório.pdf")},
        // filename wins over name; name alone serves; "name" inside another key does not.
        {QStringLiteral("attachment; name=\"n.txt\"; filename=\"f.txt\""), QStringLiteral("f.txt")},
        {QStringLiteral("text/plain; name=\"notes.txt\""), QStringLiteral("notes.txt")},
        {QStringLiteral("text/plain; xname=\"no.txt\"; format=flowed"), QString()},
        {QStringLiteral("attachment; filename=\"\""), QString()},
        {QStringLiteral("inline"), QString()},
    };
    // A failed row does not end the loop, and the header value is printed to identify it. A null
    // QString equals an empty one, so the QString() rows accept either.
    for (const Case &c : cases)
        EXPECT_EQ(attachmentNameFromMimeHeaderValue(c.value), c.expected) << c.value.toStdString();
}

TEST(DecodeRfc2231Value, DecodesCharsetAndPercentEscapes)
{
    // Outer spaces and the language tag between the two quotes are dropped, and the two escapes C3
    // A9 form one character in UTF-8.
    EXPECT_EQ(decodeRfc2231Value(QStringLiteral(" utf-8'en'%C3%A9t%C3%A9 ")), QStringLiteral("été"));
    // An empty charset still has its two quotes removed before the text is decoded.
    EXPECT_EQ(decodeRfc2231Value(QStringLiteral("''a%20b")), QStringLiteral("a b"));
    // Octet 0x80 is the euro sign in windows-1252 but a control character in Latin-1, so this row
    // fails if the label is ignored or treated as Latin-1.
    EXPECT_EQ(decodeRfc2231Value(QStringLiteral("windows-1252''%80")), QStringLiteral("€"));
    // Without quotes there is no charset prefix to cut off, so the whole value is text and its
    // escapes are still decoded.
    EXPECT_EQ(decodeRfc2231Value(QStringLiteral("no%20charset")), QStringLiteral("no charset"));
}

TEST(PercentDecodeBytes, DecodesValidEscapesOnly)
{
    // An escape needs two hex digits: %41 becomes "A", while %zz and the cut-off %4 stay as
    // written.
    EXPECT_EQ(percentDecodeBytes(QStringLiteral("%41%zz%4")), QByteArray("A%zz%4"));
    // Hex digits count in either case. A literal character outside ASCII is written as its UTF-8
    // octets, so the escaped and the plain é give the same two bytes.
    EXPECT_EQ(percentDecodeBytes(QStringLiteral("%c3%A9 é")), QByteArray("\xc3\xa9 \xc3\xa9"));
}

TEST(FallbackAttachmentName, GeneratesPortugueseNames)
{
    struct Case {
        const char *mimeType;
        int index;
        const char *expected;
    };
    // Index 0 adds no number, and other indexes go between the stem and the extension. Types are
    // matched in any case. An unknown image type still gets the extension "img", while an unknown
    // type of another kind gets none.
    const Case cases[] = {
        {"application/pdf", 0, "anexo.pdf"},
        {"application/x-unknown", 2, "anexo-2"},
        {"application/octet-stream", 0, "anexo"},
        {"TEXT/CSV", 1, "anexo-1.csv"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", 0, "anexo.xlsx"},
        {"image/jpeg", 0, "imagem.jpg"},
        {"IMAGE/PNG", 3, "imagem-3.png"},
        {"image/x-icon", 1, "imagem-1.img"},
        {"image/svg+xml", 0, "imagem.svg"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fallbackAttachmentName(QString::fromLatin1(c.mimeType), c.index), QString::fromLatin1(c.expected))
            << c.mimeType;
    }
    EXPECT_EQ(fallbackImageAttachmentName(QStringLiteral("image/tiff"), 0), QStringLiteral("imagem.tif"));
    EXPECT_EQ(extensionForMimeType(QStringLiteral("application/x-7z-compressed")), QStringLiteral("7z"));
    // The general lookup gives no extension for image types, although fallbackAttachmentName gives
    // PNG images one; callers that need a name for an image must go through the naming functions.
    EXPECT_EQ(extensionForMimeType(QStringLiteral("image/png")), QString());
}

// Body text, an inline image, a second image, a nameless PDF, a named file
// twice and an attachment whose base64 does not decode.
const char *const mixedMessage =
    "From: a@example.com\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\n"
    "\n"
    "--outer\n"
    "Content-Type: multipart/related; boundary=\"inner\"\n"
    "\n"
    "--inner\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "\n"
    "corpo\n"
    "--inner\n"
    "Content-Type: image/jpeg\n"
    "Content-Disposition: inline\n"
    "Content-ID: <img1@example.com>\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "/9j/\n"
    "--inner--\n"
    "--outer\n"
    "Content-Type: image/png\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "iVBO\n"
    "--outer\n"
    "Content-Type: application/pdf\n"
    "Content-Disposition: attachment\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "JVBE\n"
    "Rg==\n"
    "--outer\n"
    "Content-Type: text/plain; charset=iso-8859-1; name=\"notas.txt\"\n"
    "\n"
    "um\n"
    "--outer\n"
    "Content-Type: text/plain; name=\"notas.txt\"\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "dois=3D2\n"
    "--outer\n"
    "Content-Type: application/zip\n"
    "Content-Disposition: attachment; filename=\"quebrado.zip\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "@@not base64@@\n"
    "--outer\n"
    "Content-Type: application/octet-stream\n"
    "Content-Disposition: attachment\n"
    "\n"
    "raw\n"
    "--outer--\n";

TEST(AttachmentNamesFromMime, NamesEveryAttachmentPartOnce)
{
    // Seven parts yield six names because the second notas.txt is merged with the first. The
    // number in a generated name counts the attachment parts met before it: the PDF follows two
    // images and gets 2, and the last part follows six and gets 6.
    const QStringList expected{
        QStringLiteral("imagem.jpg"),   QStringLiteral("imagem-1.png"), QStringLiteral("anexo-2.pdf"),
        QStringLiteral("notas.txt"),    QStringLiteral("quebrado.zip"),
        // The counter grew for the repeated name and the broken one too.
        QStringLiteral("anexo-6"),
    };
    EXPECT_EQ(attachmentNamesFromMime(octets(mixedMessage)), expected);
}

TEST(ExtractMailAttachments, DecodesRecordsInOrder)
{
    const QList<MailAttachment> records = extractMailAttachments(octets(mixedMessage));
    // This must stop the test on a mismatch, because the loop below runs to records.size() and
    // would read past the end of expected if there were more records than rows.
    ASSERT_EQ(records.size(), 6);

    struct Expected {
        const char *fileName;
        const char *mimeType;
        QByteArray bytes;
        const char *charset;
    };
    // Unlike the name list, the records keep both notas.txt parts, since their contents differ. A
    // part that declares no charset is reported as utf-8, binary types included. The bytes are
    // those after transfer decoding: "JVBE" and "Rg==" on two lines become "%PDF", and "=3D"
    // becomes "=".
    const Expected expected[] = {
        {"imagem.jpg", "image/jpeg", QByteArray("\xff\xd8\xff"), "utf-8"},
        {"imagem-1.png", "image/png", QByteArray("\x89PN"), "utf-8"},
        {"anexo-2.pdf", "application/pdf", QByteArray("%PDF"), "utf-8"},
        {"notas.txt", "text/plain", QByteArray("um"), "iso-8859-1"},
        {"notas.txt", "text/plain", QByteArray("dois=2"), "utf-8"},
        // The undecodable zip is left out; the next nameless part takes its
        // generated name from the number of records so far.
        {"anexo-5", "application/octet-stream", QByteArray("raw"), "utf-8"},
    };
    for (int i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].fileName, QString::fromLatin1(expected[i].fileName));
        EXPECT_EQ(records[i].mimeType, QString::fromLatin1(expected[i].mimeType));
        EXPECT_EQ(records[i].bytes, expected[i].bytes);
        EXPECT_EQ(records[i].charset, QString::fromLatin1(expected[i].charset));
        // The index is the position in the returned list, not in the message: the last part is the
        // seventh attachment there but has index 5, matching its generated name.
        EXPECT_EQ(records[i].index, i);
    }
    EXPECT_EQ(records[0].disposition, QStringLiteral("inline"));
    // The angle brackets around the Content-ID are removed.
    EXPECT_EQ(records[0].contentId, QStringLiteral("img1@example.com"));
    EXPECT_EQ(records[2].disposition, QStringLiteral("attachment"));
    // This part has a name in its Content-Type but no Content-Disposition header, and its
    // disposition stays empty instead of being filled with a default.
    EXPECT_EQ(records[3].disposition, QString());
}

TEST(AttachmentNamesFromMimeHeaders, ScansHeaderLinesOnly)
{
    struct Case {
        const char *raw;
        QStringList expected;
    };
    // In the first row the nameless attachment is listed under a fixed placeholder, and the PDF's
    // name is found on a folded continuation line. In the second row the same name appears in two
    // headers but is listed once, and the nameless disposition adds no placeholder beside it.
    const Case cases[] = {
        // Truncated message: no closing delimiter, names still found.
        {"Content-Type: multipart/mixed; boundary=x\n\n--x\nContent-Disposition: attachment\n\nAAAA\n--x\n"
         "Content-Type: application/pdf;\n name=\"depois.pdf\"\n\nJVBE",
         {QStringLiteral("arquivo anexado"), QStringLiteral("depois.pdf")}},
        {"Content-Type: text/plain; name=\"a.txt\"\nContent-Disposition: attachment\n"
         "Content-Disposition: attachment; filename=\"a.txt\"\n",
         {QStringLiteral("a.txt")}},
        {"Content-Type: text/plain\n\nno attachments", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(attachmentNamesFromMimeHeaders(octets(c.raw)), c.expected) << c.raw;
}

TEST(AttachmentWalks, IgnoreNestingBelowTwelveLevels)
{
    // Builds from the inside out, so the multipart wrapped last, n1, is the outermost. Each level
    // needs its own boundary, and because n1 is also the beginning of n10 to n13, delimiters have
    // to be compared as whole lines.
    const auto nested = [](int levels) {
        QString part = QStringLiteral("Content-Type: application/pdf; name=\"fundo.pdf\"\n\nJVBE");
        for (int level = levels; level >= 1; --level) {
            const QString boundary = QStringLiteral("n") + QString::number(level);
            part = QStringLiteral("Content-Type: multipart/mixed; boundary=") + boundary + QStringLiteral("\n\n--") +
                   boundary + u'\n' + part + QStringLiteral("\n--") + boundary + QStringLiteral("--");
        }
        return part;
    };
    // Twelve multiparts around the PDF are the deepest nesting still searched, and one more hides
    // it. Both walks are held to the same limit, so that names and records agree on deep messages.
    EXPECT_EQ(attachmentNamesFromMime(nested(12)), QStringList{QStringLiteral("fundo.pdf")});
    EXPECT_EQ(extractMailAttachments(nested(12)).size(), 1);
    EXPECT_EQ(attachmentNamesFromMime(nested(13)), QStringList());
    EXPECT_TRUE(extractMailAttachments(nested(13)).isEmpty());
}

TEST(MayNameAttachments, FindsEachWordInAnyCaseAtAnyPlace)
{
    // Every place relative to the sixteen-octet blocks, and the last octets.
    const QByteArray filler(40, 'x');
    for (const char *word : {"name", "NAME", "nAmE", "image", "IMAG", "attachment", "ATTAchment"}) {
        // A word starting at 14 has two octets in the first block of sixteen and the rest in the
        // next, which a check of separate blocks would miss. The filler letter occurs in none of
        // the words.
        for (int at = 0; at <= 40; ++at) {
            const QByteArray text = filler.left(at) + word + filler.left(40 - at);
            EXPECT_TRUE(mayNameAttachments(text)) << text.constData();
            // Here the text ends with the word, so its last octets fall at each possible distance
            // from a block's end.
            EXPECT_TRUE(mayNameAttachments(filler.left(at) + word)) << at;
        }
    }
    // Near misses, and a word cut off by the end of the text.
    for (const char *text : {"", "nam", "nme", "na me", "imae", "atach", "xxxxxxxxxxxxxxxxxxxxxxxnam",
                             "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxatt", "n\xc1me", "\xee" "ame"}) {
        // 0xC1 and 0xEE are "A" and "n" with the top bit set, so a comparison that drops this bit
        // would wrongly match. The literal "\xee" is kept apart from "ame" because the hex escape
        // would otherwise take in the "a".
        EXPECT_FALSE(mayNameAttachments(QByteArray(text))) << text;
    }
    // Octets that become small letters with 0x20 set are no letters.
    EXPECT_FALSE(mayNameAttachments(QByteArrayView("\xce\xc1\xcd\xc5 \x0e\x01\x0d\x05")));
}

TEST(MayNameAttachments, NeverDeniesAMessageItsNames)
{
    // Whenever the walk finds a name, the quick answer allows one; and most
    // messages without attachments are told apart by it.
    int denied = 0, named = 0;
    for (const CorpusMail &mail : generateMailCorpus(300, 41)) {
        const QString text = mail.octetText();
        const bool may = mayNameAttachments(text.toLatin1());
        const QStringList names = attachmentNamesFromMime(text);
        if (!names.isEmpty()) {
            ++named;
            // The check goes one way: a yes for a message without names merely costs a needless
            // walk, but a no for one with names would lose its attachments.
            EXPECT_TRUE(may) << text.left(400).toStdString();
        }
        denied += may ? 0 : 1;
    }
    EXPECT_TRUE(mayNameAttachments(octets(mixedMessage).toLatin1()));
    // These two counts keep the test meaningful: without named messages the check in the loop
    // would not run, and a quick answer that was always yes would pass it.
    EXPECT_GT(named, 20);
    EXPECT_GT(denied, 50);
}

} // namespace
