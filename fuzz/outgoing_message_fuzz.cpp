// Fuzz target for the outgoing-message builder: any subject, body, recipient
// and attachment names give one well-formed message (CR LF line ends only,
// lines within 998 octets, 7-bit headers apart from the addresses) whose
// headers read back through our own decoders to the values that were sent.
//
// Input: NUL-separated fields: subject, body, recipient, then up to three
// attachment file names.
#include "fuzz_support.h"

#include "attachments/safe_file_names.h"
#include "mime/attachment_discovery.h"
#include "mime/body_structure.h"
#include "mime/header_decoding.h"
#include "mime/message_report.h"
#include "records/mail_records.h"
#include "sending/outgoing_message.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

const QString sender = QStringLiteral("remetente@exemplo.com.br");

// Header values are compared with white-space runs as one space, the way
// every reader unfolds them.
QString normalizedSpaces(const QString &text)
{
    return text.simplified();
}

// A file name as the file chooser can hand it over: no separator, no NUL,
// at most 255 octets.
std::optional<QString> fileName(const QByteArray &field)
{
    if (field.isEmpty() || field.contains('/') || field.size() > 255)
        return std::nullopt;
    const QString name = QString::fromUtf8(field);
    if (name.toUtf8() != field || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return name;
}

QByteArray render(const OutgoingMimeMessage &message)
{
    QByteArray bytes;
    for (const OutgoingMessageSegment &segment : message.segments)
        bytes += segment.bytes;  // attachment content is left out: no files here
    return bytes;
}

void checkWellFormed(const QByteArray &bytes)
{
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    fuzz::check(headerEnd > 0, "the header ends with an empty line");
    qsizetype lineStart = 0;
    bool inHeader = true;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            // The details are made only for a failure: every octet is checked.
            if (i + 1 >= bytes.size() || bytes[i + 1] != '\n')
                fuzz::fail("no bare CR", QString::fromUtf8(bytes));
            if (i - lineStart > 998)
                fuzz::fail("lines within 998 octets", QString::fromUtf8(bytes.mid(lineStart, 200)));
            const bool addressLine = bytes.mid(lineStart, 5) == "From:" || bytes.mid(lineStart, 3) == "To:";
            if (inHeader && !addressLine) {
                for (qsizetype k = lineStart; k < i; ++k) {
                    const auto octet = static_cast<unsigned char>(bytes[k]);
                    if (octet != '\t' && (octet < 0x20 || octet >= 0x7f))
                        fuzz::fail("header lines are 7-bit text", QString::fromLatin1(bytes.mid(lineStart, i - lineStart)));
                }
            }
            if (i == headerEnd)
                inHeader = false;
            ++i;
            lineStart = i + 1;
        } else {
            if (c == '\n')
                fuzz::fail("no bare LF", QString::fromUtf8(bytes));
        }
    }
    fuzz::check(lineStart == bytes.size(), "the message ends with CR LF");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::HeapWatch heapWatch;
    const QList<QByteArray> parts = fuzz::fields(fuzz::bytes(data, size), 6);
    OutgoingMailDraft draft;
    draft.subject = QString::fromUtf8(parts[0]);
    draft.body = QString::fromUtf8(parts[1]);
    const QString recipient = QString::fromUtf8(parts[2]).trimmed();
    // The header reader decodes anything shaped like an encoded word ("=?"),
    // which an address never holds (RFC 2047 keeps them out of addresses):
    // such a recipient would not read back as written.
    const bool usable = isValidEmailAddress(recipient) && !recipient.contains(QLatin1Char(','))
                        && !recipient.contains(QLatin1String("=?"))
                        && outgoingMessageProblems(sender, {recipient}).isEmpty();
    draft.recipients = {usable ? recipient : QStringLiteral("destino@exemplo.com.br"),
                        QStringLiteral("copia@exemplo.com.br")};
    QStringList names;
    for (int i = 3; i < 6; ++i) {
        const std::optional<QString> name = fileName(parts[i]);
        if (name && !fileNameFromPath(*name).trimmed().isEmpty()) {
            draft.attachmentPaths.append(QStringLiteral("/tmp/anexos/") + *name);
            names.append(fileNameFromPath(draft.attachmentPaths.last()));  // "\\" separates too
        }
    }

    const QDateTime date(QDate(2026, 3, 29), QTime(12, 30), QTimeZone(-3 * 3600));
    const QByteArray bytes = render(buildOutgoingMessage(draft, sender, date));
    checkWellFormed(bytes);

    const QString raw = mailOctetTextFromBytes(bytes);
    const QString subject = decodeMailHeader(cachedMailHeaderValue(raw, QStringLiteral("Subject")));
    // The header reader re-decodes text whose characters all fit in one
    // octet and form UTF-8 ("Ã©" reads as "é"); that is the reader's rule.
    const QString sentSubject = repairUtf8Mojibake(subjectForSending(draft.subject));
    fuzz::check(normalizedSpaces(subject) == normalizedSpaces(sentSubject),
                "the subject reads back as sent", subjectForSending(draft.subject) + QStringLiteral(" -> ") + subject);

    const QStringList to = decodeMailHeader(cachedMailHeaderValue(raw, QStringLiteral("To"))).split(QLatin1Char(','));
    QStringList toTrimmed;
    for (const QString &address : to)
        toTrimmed.append(address.trimmed());
    fuzz::check(toTrimmed == draft.recipients, "the recipients read back as sent", toTrimmed.join(QLatin1Char('|')));

    // Names come back trimmed (readers drop surrounding blanks of a value),
    // and the header reader joins runs of blanks, as for the subject.
    QStringList expectedNames;
    for (const QString &name : names) {
        if (!expectedNames.contains(normalizedSpaces(name)))
            expectedNames.append(normalizedSpaces(name));
    }
    QStringList found;
    for (const QString &name : attachmentNamesFromMime(raw)) found.append(normalizedSpaces(name));
    fuzz::check(found == expectedNames, "the attachment names read back as sent",
                expectedNames.join(QLatin1Char('|')) + QStringLiteral(" -> ") + found.join(QLatin1Char('|')));
    return 0;
}
