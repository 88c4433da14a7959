/*
 * Turns the octets of a message into text, decodes that text into a MailInspection and writes the
 * inspection as JSON. inspectMailMessage chains the two later steps; inspectMail alone leaves the
 * attachment bytes in the struct, and mailInspectionJson reduces them to digests. Nothing is kept
 * between calls, so each call parses its message anew.
 */
#include "mime/message_report.h"

#include "mime/attachment_discovery.h"
#include "mime/body_structure.h"
#include "mime/header_decoding.h"
#include "mime/mail_dates.h"
#include "mime/mime_part.h"
#include "mime/readable_text.h"

#include <openssl/evp.h>
#include <QJsonArray>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The result is never longer than the input, so a buffer of bytes.size() characters is enough:
// "a\r\nb" fills three of its four. A CR without an LF after it stays in the text.
QString mailOctetTextFromBytes(const QByteArray &bytes)
{
    // One pass: each octet becomes the character of that number, and the CR
    // of every CR LF pair is left out.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    char16_t *const start = out;
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen octets without a CR are widened at once; a block holding one
    // goes octet by octet below, up to the next block boundary.
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    // `out` never runs ahead of `i`, so with sixteen octets left to read there is also room for
    // the sixteen characters stored below. Dropped CRs can leave `out` at any offset, hence the
    // unaligned stores.
    while (i + 16 <= size) {
        const __m128i octets = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(octets, carriageReturn)) != 0) {
            for (const qsizetype blockEnd = i + 16; i < blockEnd; ++i) {
                // The look-ahead may read past the block, bounded by size: for a CR in the block's
                // last place and an LF first in the next, the CR is dropped here and the LF copied
                // in the next round.
                if (in[i] == '\r' && i + 1 < size && in[i + 1] == '\n')
                    continue;
                *out++ = in[i];
            }
            continue;
        }
        // Interleaving with zero octets makes each octet the low half of a 16-bit unit, so 0xE9
        // becomes U+00E9.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(octets, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(octets, zero));
        out += 16;
        i += 16;
    }
#endif
    for (; i < size; ++i) {
        if (in[i] == '\r' && i + 1 < size && in[i + 1] == '\n')
            continue;
        *out++ = in[i];
    }
    // Cuts off the uninitialized characters left at the end, one for each CR dropped.
    text.truncate(out - start);
    return text;
}

namespace {

// OpenSSL's digest uses the processor's SHA instructions where there are
// any: several times faster than Qt's own on attachments of megabytes.
QByteArray sha256(const QByteArray &bytes)
{
    // Sized for the largest digest OpenSSL produces; SHA-256 fills 32 octets and the rest is cut
    // off. On failure the result is empty, which gives an empty "sha256" string in the JSON.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), reinterpret_cast<unsigned char *>(digest.data()), &length,
                   EVP_sha256(), nullptr) != 1)
        return {};
    digest.truncate(length);
    return digest;
}

} // namespace

MailInspection inspectMail(const QString &raw)
{
    MailInspection inspection;
    inspection.from = cachedMailHeaderValue(raw, QStringLiteral("From"));
    inspection.senderName = senderNameFromMailHeader(inspection.from);
    inspection.subject = decodeMailHeader(cachedMailHeaderValue(raw, QStringLiteral("Subject")));
    inspection.date = parseMailDate(cachedMailHeaderValue(raw, QStringLiteral("Date")));
    // One part serves the walks below, so they share its header lookups and child splits.
    const MimePart message(raw);
    MailTextParts texts = extractMailTextParts(message);
    // Must come before the moves below, which take the strings out of `texts`.
    inspection.visibleText = visibleMailTextFromParts(texts);
    inspection.plainText = std::move(texts.plainText);
    inspection.html = std::move(texts.html);
    inspection.attachments = extractMailAttachments(message);
    inspection.attachmentNames = attachmentNamesFromMime(message);
    inspection.headerAttachmentNames = attachmentNamesFromMimeHeaders(message);
    return inspection;
}

QJsonObject mailInspectionJson(const MailInspection &inspection)
{
    QJsonArray attachments;
    for (const MailAttachment &attachment : inspection.attachments) {
        attachments.append(QJsonObject{
            {QStringLiteral("fileName"), attachment.fileName},
            {QStringLiteral("mimeType"), attachment.mimeType},
            {QStringLiteral("length"), attachment.length()},
            {QStringLiteral("index"), attachment.index},
            {QStringLiteral("disposition"), attachment.disposition},
            {QStringLiteral("contentId"), attachment.contentId},
            {QStringLiteral("charset"), attachment.charset},
            {QStringLiteral("sha256"), QString::fromLatin1(sha256(attachment.bytes).toHex())},
        });
    }
    // Without a date the key stays in the object with a JSON null.
    const auto &date = inspection.date;
    return QJsonObject{
        {QStringLiteral("from"), inspection.from},
        {QStringLiteral("senderName"), inspection.senderName},
        {QStringLiteral("subject"), inspection.subject},
        {QStringLiteral("date"), date ? QJsonValue(date->toUTC().toString(Qt::ISODate)) : QJsonValue()},
        {QStringLiteral("plainText"), inspection.plainText},
        {QStringLiteral("html"), inspection.html},
        {QStringLiteral("visibleText"), inspection.visibleText},
        {QStringLiteral("attachmentNames"), QJsonArray::fromStringList(inspection.attachmentNames)},
        {QStringLiteral("headerAttachmentNames"), QJsonArray::fromStringList(inspection.headerAttachmentNames)},
        {QStringLiteral("attachments"), attachments},
    };
}

QJsonObject inspectMailMessage(const QString &raw)
{
    return mailInspectionJson(inspectMail(raw));
}
