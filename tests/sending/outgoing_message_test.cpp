// The message as it goes over the wire, read back by Python's e-mail parser.
#include "sending/outgoing_message.h"

#include "mime/attachment_discovery.h"
#include "mime/message_report.h"
#include "attachments/safe_file_names.h"

#include "mail_structure.h"
#include "support/qt_gtest_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A fixed moment makes the Date header predictable. Its -03:00 offset is kept when parsed, so the
// header test can expect 10:20:30 -0300 rather than a time converted to UTC.
const QDateTime sentAt = QDateTime::fromString(QStringLiteral("2026-03-04T10:20:30-03:00"), Qt::ISODate);

OutgoingMailDraft draftWith(const QString &subject, const QString &body, const QStringList &attachments = {})
{
    return OutgoingMailDraft{{QStringLiteral("ana@exemplo.com.br"), QStringLiteral("bruno@exemplo.org")},
                             subject, body, attachments};
}

// Runs the path most checks here rely on: build from the draft, read out every byte, parse in
// Python. Attachment files therefore have to exist with their final content before this is called.
QJsonObject describe(const OutgoingMailDraft &draft)
{
    return describeRawMessage(renderMessage(buildOutgoingMessage(draft, QStringLiteral("eu@tavri.test"), sentAt)));
}

// A missing key or a value that is not an array gives an empty list, and elements that are not
// strings give empty strings, so a malformed description shows up as a failed comparison.
QStringList strings(const QJsonValue &array)
{
    QStringList list;
    for (const QJsonValue &value : array.toArray())
        list << value.toString();
    return list;
}

// ASSERT_TRUE needs a function returning void and leaves only this helper, so the calling test
// goes on after a failed open. The file is flushed and closed when it goes out of scope, before
// anyone reads it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The bound of 256 covers byte values 0 to 255, including NUL, CR and LF, which a text-minded
// encoder would damage. Content differs between runs, so tests compare with the array they kept.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

struct SubjectCase {
    const char *what;
    QString typed;
    QString received;
};

TEST(OutgoingMessage, subjectIsTrimmedEncodedAndCannotAddHeaders)
{
    // Six repeats of 34 characters, less the trailing blank, give 203 characters, well past one
    // 78-character line, so the header has to fold and still decode to the same text.
    const QString longSubject = QStringLiteral("Relatório de conciliação bancária ").repeated(6).trimmed();
    // Line breaks turn into spaces instead of ending the header: CRLF counts as one break and
    // gives one space, while the two line feeds before "body" give two. Text already shaped like
    // an encoded word must come back literally, and emoji, which take two UTF-16 units each, must
    // survive the folding whole.
    const SubjectCase cases[] = {
        {"padded", QStringLiteral("  Reunião amanhã  "), QStringLiteral("Reunião amanhã")},
        {"blank", QStringLiteral(" \t "), QStringLiteral("(sem assunto)")},
        {"plain ASCII", QStringLiteral("Status report"), QStringLiteral("Status report")},
        {"CRLF injection", QStringLiteral("Olá\r\nBcc: intruso@mal.example"), QStringLiteral("Olá Bcc: intruso@mal.example")},
        {"LF injection, ASCII", QStringLiteral("Hi\nX-Injected: yes\n\nbody"), QStringLiteral("Hi X-Injected: yes  body")},
        {"lone CR", QStringLiteral("a\rb"), QStringLiteral("a b")},
        {"long, folded", longSubject, longSubject},
        {"looks encoded", QStringLiteral("=?utf-8?B?SGk=?="), QStringLiteral("=?utf-8?B?SGk=?=")},
        {"astral", QStringLiteral("Festa 🎉🎉🎉 ") + QString(40, QLatin1Char('x')) + QStringLiteral("🎉"),
         QStringLiteral("Festa 🎉🎉🎉 ") + QString(40, QLatin1Char('x')) + QStringLiteral("🎉")},
    };
    for (const SubjectCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject message = describe(draftWith(c.typed, QStringLiteral("corpo")));
        EXPECT_EQ(message[QStringLiteral("subject")].toString(), c.received);
        // Comparing the full list in order catches an added header as well as a missing one: had
        // the line break in the CRLF case survived, Bcc would appear here.
        EXPECT_EQ(strings(message[QStringLiteral("headerNames")]),
                  (QStringList{"Date", "From", "To", "Subject", "MIME-Version", "X-Mailer", "Content-Type",
                               "Content-Transfer-Encoding"}));
        EXPECT_TRUE(message[QStringLiteral("defects")].toArray().isEmpty());
        EXPECT_LE(message[QStringLiteral("longestLine")].toInt(), 78);
    }
}

TEST(OutgoingMessage, headersNameSenderRecipientsDateAndSoftware)
{
    const QJsonObject message = describe(draftWith(QStringLiteral("Oi"), QStringLiteral("corpo")));
    EXPECT_EQ(message[QStringLiteral("from")].toString(), QStringLiteral("eu@tavri.test"));
    EXPECT_EQ(strings(message[QStringLiteral("to")]),
              (QStringList{"ana@exemplo.com.br", "bruno@exemplo.org"}));
    EXPECT_EQ(message[QStringLiteral("date")].toString(), QStringLiteral("Wed, 04 Mar 2026 10:20:30 -0300"));
    EXPECT_EQ(message[QStringLiteral("mimeVersion")].toString(), QStringLiteral("1.0"));
    EXPECT_EQ(message[QStringLiteral("mailer")].toString(), QStringLiteral("TAVRIMAIL"));
}

TEST(OutgoingMessage, manyRecipientsAreFoldedWithinLineLimits)
{
    OutgoingMailDraft draft = draftWith(QStringLiteral("Oi"), QStringLiteral("corpo"));
    draft.recipients.clear();
    // Each address has 35 or 36 characters, 1070 in total, so the To header has to spread over
    // many lines without losing or reordering an entry.
    for (int i = 0; i < 30; ++i)
        draft.recipients << QStringLiteral("destinatario.numero%1@exemplo.com.br").arg(i);
    const QJsonObject message = describe(draft);
    EXPECT_EQ(strings(message[QStringLiteral("to")]), draft.recipients);
    EXPECT_LE(message[QStringLiteral("longestLine")].toInt(), 78);
}

TEST(OutgoingMessage, textBodyIsOneUtf8PartWithCrlfLineEnds)
{
    struct BodyCase {
        const char *what;
        QString typed;
        QString received;
    };
    // Each repeat is five characters but seven UTF-8 octets, which makes 400 characters in 560
    // octets without a line break. The transfer encoding has to split the line and the parser has
    // to join it again.
    const QString longLine = QStringLiteral("ação ").repeated(80);
    // LF, CRLF and a lone CR each become one CRLF. A last line without an end receives one, but
    // text that already ends in a line break gains no extra blank line. Leading dots, trailing
    // blanks and "=3D" must return unchanged, although they have a meaning to SMTP or
    // quoted-printable.
    const BodyCase cases[] = {
        {"LF ends, final CRLF added", QStringLiteral("linha 1\nlinha 2"), QStringLiteral("linha 1\r\nlinha 2\r\n")},
        {"mixed ends", QStringLiteral("a\r\nb\rc\n"), QStringLiteral("a\r\nb\r\nc\r\n")},
        {"dot lines and trailing blanks", QStringLiteral(".\n..x\nfim   \ntab\t"),
         QStringLiteral(".\r\n..x\r\nfim   \r\ntab\t\r\n")},
        {"long non-ASCII line", longLine, longLine + QStringLiteral("\r\n")},
        {"equals signs", QStringLiteral("a=b =3D"), QStringLiteral("a=b =3D\r\n")},
    };
    for (const BodyCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject message = describe(draftWith(QStringLiteral("Oi"), c.typed));
        EXPECT_FALSE(message[QStringLiteral("multipart")].toBool());
        const QJsonObject text = message[QStringLiteral("parts")].toArray().at(0).toObject();
        EXPECT_EQ(text[QStringLiteral("contentType")].toString(), QStringLiteral("text/plain"));
        EXPECT_EQ(text[QStringLiteral("charset")].toString(), QStringLiteral("utf-8"));
        EXPECT_EQ(text[QStringLiteral("text")].toString(), c.received);
        EXPECT_EQ(message[QStringLiteral("bareLineFeeds")].toInt(), 0);
        EXPECT_LE(message[QStringLiteral("longestLine")].toInt(), 78);
    }
}

TEST(OutgoingMessage, attachmentsFollowTheTextInOrderWithTypesNamesAndBytes)
{
    QTemporaryDir dir;
    struct Attachment {
        QString name;
        QByteArray bytes;
        QString type;
    };
    // The sizes exercise base64 edges: 57 bytes fill one line of 76 characters exactly, 58 need 80
    // and spill over, and 100,003 leaves one byte beyond the groups of three while spanning many
    // 4096-byte reads. The empty file must still produce a part. Names with quotes, a semicolon or
    // line breaks must not end the header parameter early.
    const QList<Attachment> attachments = {
        {QStringLiteral("relatório final.pdf"), randomBytes(100'003), QStringLiteral("application/pdf")},
        {QStringLiteral("dados.extensaodesconhecida"), randomBytes(57), QStringLiteral("application/octet-stream")},
        {QStringLiteral("vazio.txt"), QByteArray(), QStringLiteral("text/plain")},
        {QStringLiteral("aspas \"e\" ponto;x=1.png"), randomBytes(58), QStringLiteral("image/png")},
        {QStringLiteral("linha\nContent-Type: text-html\r\n.txt"), QByteArrayLiteral("x"), QStringLiteral("text/plain")},
    };
    QStringList paths;
    for (const Attachment &attachment : attachments) {
        paths << dir.filePath(attachment.name);
        writeFile(paths.last(), attachment.bytes);
    }
    const QJsonObject message = describe(draftWith(QStringLiteral("Anexos"), QStringLiteral("segue"), paths));

    EXPECT_TRUE(message[QStringLiteral("multipart")].toBool());
    EXPECT_EQ(message[QStringLiteral("contentType")].toString(), QStringLiteral("multipart/mixed"));
    EXPECT_TRUE(message[QStringLiteral("defects")].toArray().isEmpty());
    const QJsonArray parts = message[QStringLiteral("parts")].toArray();
    // Fatal, because the code below indexes parts by attachment position, shifted by one for the
    // text part.
    ASSERT_EQ(parts.size(), attachments.size() + 1);
    EXPECT_EQ(parts[0].toObject()[QStringLiteral("text")].toString(), QStringLiteral("segue\r\n"));
    // isNull is true only for an explicit JSON null. A missing key would be undefined and fail
    // here, so the description has to state that the text has no disposition.
    EXPECT_TRUE(parts[0].toObject()[QStringLiteral("disposition")].isNull());
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        SCOPED_TRACE(attachments[i].name.toStdString());
        const QJsonObject part = parts[i + 1].toObject();
        EXPECT_EQ(part[QStringLiteral("contentType")].toString(), attachments[i].type);
        EXPECT_EQ(part[QStringLiteral("disposition")].toString(), QStringLiteral("attachment"));
        EXPECT_EQ(part[QStringLiteral("filename")].toString(), attachments[i].name);
        // JSON strings cannot hold arbitrary bytes, so the description carries the content as
        // base64. This decoding undoes the description's encoding, not the one used in the
        // message.
        EXPECT_EQ(QByteArray::fromBase64(part[QStringLiteral("base64")].toString().toLatin1()), attachments[i].bytes);
    }
    EXPECT_LE(message[QStringLiteral("longestLine")].toInt(), 78);
}

TEST(OutgoingMessage, attachmentNamesReadBackThroughOurOwnReaderAsTheyWereSent)
{
    QTemporaryDir dir;
    // The first two names contain text shaped like encoded words, which a decoder could wrongly
    // expand into something else. The others bring a non-ASCII letter, quotes and a semicolon.
    const QStringList names = {QStringLiteral("=?utf-8?B?w6k=?=.txt"), QStringLiteral("nota =?x?Q?y?= fim.txt"),
                               QStringLiteral("relatório.pdf"), QStringLiteral("aspas \"e\" ponto;x=1.png")};
    QStringList paths;
    for (const QString &name : names) {
        paths << dir.filePath(name);
        writeFile(paths.last(), QByteArrayLiteral("x"));
    }
    const OutgoingMimeMessage message =
        buildOutgoingMessage(draftWith(QStringLiteral("a"), QStringLiteral("b"), paths), QStringLiteral("eu@tavri.test"), sentAt);

    // The copy kept in Enviados is read by the same decoder as received mail.
    EXPECT_EQ(attachmentNamesFromMime(mailOctetTextFromBytes(renderMessage(message))), names);
}

TEST(OutgoingMessage, attachmentContentIsReadWhenTheMessageIsTransmitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("depois.bin"));
    // The path does not exist yet, so building has to succeed without the file's content.
    const OutgoingMimeMessage message =
        buildOutgoingMessage(draftWith(QStringLiteral("a"), QStringLiteral("b"), {path}), QStringLiteral("eu@tavri.test"), sentAt);
    writeFile(path, QByteArrayLiteral("written after the message was built"));

    const QJsonArray parts = describeRawMessage(renderMessage(message))[QStringLiteral("parts")].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(QByteArray::fromBase64(parts[1].toObject()[QStringLiteral("base64")].toString().toLatin1()),
              QByteArrayLiteral("written after the message was built"));
}

TEST(OutgoingMessage, aVanishedAttachmentMakesTheReaderFail)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("fica.txt"));
    const QString removed = dir.filePath(QStringLiteral("some.txt"));
    writeFile(kept, QByteArrayLiteral("fica"));
    writeFile(removed, QByteArrayLiteral("some"));
    const OutgoingMimeMessage message = buildOutgoingMessage(
        draftWith(QStringLiteral("a"), QStringLiteral("b"), {kept, removed}), QStringLiteral("eu@tavri.test"), sentAt);
    // Removed after building, so the loss can be noticed only while reading. The file that stays
    // comes first in the list, which puts the failure in the middle of the message rather than at
    // its start.
    ASSERT_TRUE(QFile::remove(removed));

    OutgoingMessageReader reader(message);
    char buffer[256];
    qint64 got = 0;
    // Stops at the first result that is not positive. Ending with 0 would look like a complete
    // message and let a caller send a truncated one; -1 tells the two apart.
    while ((got = reader.read(buffer, sizeof buffer)) > 0) {
    }
    EXPECT_EQ(got, -1);
    EXPECT_TRUE(reader.failed());
}

TEST(OutgoingMessage, problemsAreListedBeforeConnecting)
{
    struct ProblemCase {
        const char *what;
        QString from;
        QStringList recipients;
        QStringList problems;
    };
    // Valid addresses add no entry. A bad sender yields two, one for the envelope and one for the
    // From header, and bad recipients are reported in list order. The empty one is named by its
    // one-based position, so index 1 becomes "pos: 2". For length, 124 × 2 + 6 = 254 octets passes
    // and 125 × 2 + 6 = 256 does not: octets count, not characters.
    const ProblemCase cases[] = {
        {"valid", QStringLiteral("eu@tavri.test"), {QStringLiteral("ana@x.org")}, {}},
        {"non-ASCII is printable", QStringLiteral("joão@tavri.test"), {QStringLiteral("zoë@exemplo.de")}, {}},
        {"no recipients", QStringLiteral("eu@tavri.test"), {}, {QStringLiteral("Mail does not have any recipients.")}},
        {"sender without domain", QStringLiteral("eu"), {QStringLiteral("ana@x.org")},
         {QStringLiteral("Envelope mail address is invalid.  eu"), QStringLiteral("The from address is invalid.  ( <eu>)")}},
        {"sender with a line break", QStringLiteral("eu@tavri.test\r\nRCPT TO:<x@y.z>"), {QStringLiteral("ana@x.org")},
         {QStringLiteral("Envelope mail address is invalid.  eu@tavri.test\r\nRCPT TO:<x@y.z>"),
          QStringLiteral("The from address is invalid.  ( <eu@tavri.test\r\nRCPT TO:<x@y.z>>)")}},
        {"empty and invalid recipients by position",
         QStringLiteral("eu@tavri.test"),
         {QStringLiteral("ana@x.org"), QString(), QStringLiteral("a@b@c"), QStringLiteral("bel\u0001a@x.org"),
          QStringLiteral("zw\u200bj@x.org"), QStringLiteral("@x.org")},
         {QStringLiteral("A recipient address is null or empty.  (pos: 2)."),
          QStringLiteral("A recipient address is invalid.  ( <a@b@c>)."),
          QStringLiteral("A recipient address is invalid.  ( <bel\u0001a@x.org>)."),
          QStringLiteral("A recipient address is invalid.  ( <zw\u200bj@x.org>)."),
          QStringLiteral("A recipient address is invalid.  ( <@x.org>).")}},
        {"recipient with a line break", QStringLiteral("eu@tavri.test"), {QStringLiteral("a@x.org\nDATA")},
         {QStringLiteral("A recipient address is invalid.  ( <a@x.org\nDATA>).")}},
        // 254 octets is the longest path SMTP takes (é is two octets).
        {"longest address", QStringLiteral("eu@tavri.test"), {QString(124, u'é') + QStringLiteral("@x.org")}, {}},
        {"longer than SMTP takes", QStringLiteral("eu@tavri.test"), {QString(125, u'é') + QStringLiteral("@x.org")},
         {QStringLiteral("A recipient address is invalid.  ( <") + QString(125, u'é') + QStringLiteral("@x.org>).")}},
    };
    for (const ProblemCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outgoingMessageProblems(c.from, c.recipients), c.problems);
    }
}

TEST(OutgoingMessage, attachmentNamesAndTypes)
{
    // Both slash and backslash separate path segments, whichever platform the path came from, and
    // a path with no last segment falls back to "anexo".
    EXPECT_EQ(fileNameFromPath(QStringLiteral("/home/ana/Documentos/nota.pdf")), QStringLiteral("nota.pdf"));
    EXPECT_EQ(fileNameFromPath(QStringLiteral("C:\\Users\\ana\\nota fiscal.pdf")), QStringLiteral("nota fiscal.pdf"));
    EXPECT_EQ(fileNameFromPath(QStringLiteral("/")), QStringLiteral("anexo"));
    EXPECT_EQ(fileNameFromPath(QString()), QStringLiteral("anexo"));
    // The extension is matched without regard to case, and a missing or unknown one gives the
    // generic binary type.
    EXPECT_EQ(attachmentMimeType(QStringLiteral("foto.JPG")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(attachmentMimeType(QStringLiteral("sem-extensao")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(attachmentMimeType(QStringLiteral("arquivo.naoexiste123")), QStringLiteral("application/octet-stream"));
    // A run of NUL characters made Qt's extension matcher read out of bounds.
    EXPECT_EQ(attachmentMimeType(QStringLiteral("nota") + QString(50, QChar(u'\0')) + QStringLiteral(".txt")), QStringLiteral("text/plain"));
}

} // namespace
