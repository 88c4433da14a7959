/*
 * Checks the path from raw message bytes to a JSON report at three levels: the byte-to-octet-text
 * mapping, the report built in process, and the command-line tool run as a child process. Octet
 * text holds one QChar per byte, so charset decoding is left to the report, and the mapping must
 * come first whenever the input is bytes. One hand-written message serves both the in-process test
 * and the tool tests, so a change to it shifts the expected values in each. The tool tests write
 * messages to a temporary directory and parse what the tool prints.
 */
#include "mime/message_report.h"
#include "qstring_printer.h"
#include "support/mail_corpus.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// The attachment body b2zDoQ== decodes to the four octets 6F 6C C3 A1, which the length and hash
// checks rely on. The message holds no NUL, so converting the array to QByteArray, which stops at
// the first one, keeps it whole.
const char kMessage[] =
    "From: =?utf-8?Q?Jo=C3=A3o_Gon=C3=A7alves?= <joao@example.com>\r\n"
    "Subject: =?ISO-8859-1?Q?Relat=F3rio?= mensal\r\n"
    "Date: Sat, 1 Mar 2025 21:30:00 -0300\r\n"
    "Content-Type: multipart/mixed; boundary=\"m\"\r\n"
    "\r\n"
    "--m\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n"
    "Segue o relat\xC3\xB3rio ,\r\nat\xC3\xA9 logo.\r\n"
    "--m\r\n"
    "Content-Type: text/plain; name=\"dados.txt\"\r\n"
    "Content-Disposition: attachment; filename=\"dados.txt\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "Content-ID: <d1@x>\r\n"
    "\r\n"
    "b2zDoQ==\r\n"
    "--m--\r\n";

TEST(MailOctetText, MapsOctetsOneToOneAndDropsCarriageReturnsOfCrlf)
{
    // The explicit length 8 counts the octets without the terminating NUL. Only the CR before LF
    // goes, so seven characters remain, and the CR before c stays.
    EXPECT_EQ(mailOctetTextFromBytes(QByteArray("a\r\nb\xE9\rc\n", 8)), QStringLiteral("a\nb\u00E9\rc\n"));
}

TEST(MailOctetText, RandomOctetsMatchTheOneByOneMapping)
{
    // CR LF pairs, lone CRs and octets above 0x7F at every place of the
    // sixteen-octet blocks, a pair split between two blocks included.
    const auto oneByOne = [](const QByteArray &bytes) {
        QString text;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            // The bounds test comes before the look at the next octet, so a CR that ends the input
            // is kept.
            if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
                text.append(QChar(char16_t(static_cast<unsigned char>(bytes[i]))));
        }
        return text;
    };
    // CR is listed twice to make CR LF pairs and runs of CR more frequent.
    const char alphabet[] = {'a', 'z', '\r', '\n', '\r', char(0xE9), char(0xFF), '\0'};
    std::mt19937 random(1606);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 69, which covers empty input, inputs shorter than a block, and up
        // to four full blocks with a tail.
        QByteArray bytes(qsizetype(random() % 70), Qt::Uninitialized);
        for (char &octet : bytes)
            octet = alphabet[random() % std::size(alphabet)];
        ASSERT_EQ(mailOctetTextFromBytes(bytes), oneByOne(bytes)) << bytes.toHex().toStdString();
    }
}

TEST(InspectMailMessage, ReportsEveryDecoderResult)
{
    const QJsonObject json = inspectMailMessage(mailOctetTextFromBytes(kMessage));
    EXPECT_EQ(json.value(QStringLiteral("from")).toString(),
              QStringLiteral("=?utf-8?Q?Jo=C3=A3o_Gon=C3=A7alves?= <joao@example.com>"));
    EXPECT_EQ(json.value(QStringLiteral("senderName")).toString(), QStringLiteral("João Gonçalves"));
    EXPECT_EQ(json.value(QStringLiteral("subject")).toString(), QStringLiteral("Relatório mensal"));
    // 21:30 at -0300 is 00:30 UTC on the following day, so the date rolls over as well.
    EXPECT_EQ(json.value(QStringLiteral("date")).toString(), QStringLiteral("2025-03-02T00:30:00Z"));
    EXPECT_EQ(json.value(QStringLiteral("plainText")).toString(), QStringLiteral("Segue o relatório ,\naté logo."));
    EXPECT_EQ(json.value(QStringLiteral("html")).toString(), QString());
    // Unlike plainText, the visible text loses the space before the comma and has its line break
    // turned into a space.
    EXPECT_EQ(json.value(QStringLiteral("visibleText")).toString(), QStringLiteral("Segue o relatório, até logo."));
    EXPECT_EQ(json.value(QStringLiteral("attachmentNames")).toArray(), QJsonArray{QStringLiteral("dados.txt")});
    EXPECT_EQ(json.value(QStringLiteral("headerAttachmentNames")).toArray(), QJsonArray{QStringLiteral("dados.txt")});
    const QJsonArray attachments = json.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(attachments.size(), 1);
    const QJsonObject attachment = attachments.first().toObject();
    EXPECT_EQ(attachment.value(QStringLiteral("fileName")).toString(), QStringLiteral("dados.txt"));
    EXPECT_EQ(attachment.value(QStringLiteral("mimeType")).toString(), QStringLiteral("text/plain"));
    // Length counts decoded octets, not characters: the text has three characters, but its last
    // one takes two octets in UTF-8.
    EXPECT_EQ(attachment.value(QStringLiteral("length")).toInt(), 4);
    EXPECT_EQ(attachment.value(QStringLiteral("index")).toInt(), 0);
    EXPECT_EQ(attachment.value(QStringLiteral("disposition")).toString(),
              QStringLiteral("attachment; filename=\"dados.txt\""));
    EXPECT_EQ(attachment.value(QStringLiteral("contentId")).toString(), QStringLiteral("d1@x"));
    // The attachment's headers name no charset, so this value does not come from them.
    EXPECT_EQ(attachment.value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));
    EXPECT_EQ(attachment.value(QStringLiteral("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash("ol\xC3\xA1", QCryptographicHash::Sha256).toHex()));
}

TEST(InspectMailMessage, UnparseableDateIsNull)
{
    const QJsonObject json = inspectMailMessage(QStringLiteral("Date: ontem\n\ncorpo\n"));
    // A missing key would yield an undefined value, for which isNull is false, so this also proves
    // that the key is present.
    EXPECT_TRUE(json.value(QStringLiteral("date")).isNull());
    EXPECT_EQ(json.keys().size(), 10);
}

QString toolPath()
{
    // TAVRI_BINARY_DIR must expand to a string literal for the concatenation to work. If the tool
    // is not built there, the process fails to start and waitForFinished returns false.
    return QStringLiteral(TAVRI_BINARY_DIR "/tools/tavrimail-tool");
}

TEST(InspectCommand, OneLinePerFileAndErrorsForUnreadableOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        // A fatal assertion cannot be used here, since it returns void and this lambda returns the
        // path. The file is closed when the lambda ends, so its content is on disk before the tool
        // starts.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString good = write(QStringLiteral("good.eml"), kMessage);
    const QString empty = write(QStringLiteral("empty.eml"), {});
    QByteArray garbage;
    // 7919 is odd, so every run of 256 steps yields each octet value once, NUL and CR included.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) % 256));
    const QString binary = write(QStringLiteral("binary.eml"), garbage);
    const QString corpus = write(QStringLiteral("corpus.eml"), generateCorpusMail(CorpusMailKind::marketingHtml, 1).wire);

    QProcess tool;
    tool.start(toolPath(), {QStringLiteral("inspect"), good, dir.filePath(QStringLiteral("missing.eml")), empty,
                            dir.path(), binary, corpus});
    ASSERT_TRUE(tool.waitForFinished(60000)) << tool.errorString();
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    // Two of the six paths cannot be read, the missing file and the directory. The exit code
    // reports that, while the other four must still be printed.
    EXPECT_EQ(tool.exitCode(), 1);
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("missing.eml"))) << errors;
    EXPECT_TRUE(errors.contains(dir.path())) << errors;

    // Trimming removes the final newline, which would otherwise add an empty fifth element.
    const QList<QByteArray> lines = tool.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);
    QList<QJsonObject> objects;
    for (const QByteArray &line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        objects.append(document.object());
    }
    // Objects follow argument order with the failed paths skipped: 0 is good, 1 empty, 2 binary
    // and 3 corpus. The binary one only has to be valid JSON.
    EXPECT_EQ(objects[0].value(QStringLiteral("subject")).toString(), QStringLiteral("Relatório mensal"));
    EXPECT_TRUE(objects[1].value(QStringLiteral("date")).isNull());
    EXPECT_EQ(objects[1].value(QStringLiteral("visibleText")).toString(), QString());
    EXPECT_FALSE(objects[3].value(QStringLiteral("visibleText")).toString().isEmpty());
}

TEST(InspectCommand, SingleFileGivesOneDocumentAndSuccess)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("one.eml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kMessage);
    // The file object outlives the tool run, so it is closed here to flush its buffered data
    // first.
    file.close();
    QProcess tool;
    tool.start(toolPath(), {QStringLiteral("inspect"), file.fileName()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0);
    const QJsonDocument document = QJsonDocument::fromJson(tool.readAllStandardOutput());
    EXPECT_EQ(document.object().value(QStringLiteral("senderName")).toString(), QStringLiteral("João Gonçalves"));
}

} // namespace
