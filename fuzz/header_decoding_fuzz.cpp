// Fuzz target for header and charset decoding: header lookup and unfolding,
// encoded words, mojibake repair, charset labels of every kind (the ICU
// converters included), quoted-printable, and the attachment name parameters.
//
// Input: three NUL-separated fields: header text, charset label, header name.
#include "fuzz_support.h"

#include "mime/attachment_discovery.h"
#include "mime/header_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::HeapWatch heapWatch;
    const QList<QByteArray> parts = fuzz::fields(fuzz::bytes(data, size), 3);
    const QString octets = QString::fromLatin1(parts[0]);
    const QString text = QString::fromUtf8(parts[0]);
    const QString charset = QString::fromLatin1(parts[1]);
    const QString name = parts[2].isEmpty() ? QStringLiteral("Subject") : QString::fromLatin1(parts[2]);

    const QString value = mimeHeaderValue(octets, name);
    fuzz::check(!value.contains(QLatin1Char('\n')), "an unfolded header value is one line", value);
    const QString cached = cachedMailHeaderValue(octets, name);
    fuzz::check(!cached.contains(QLatin1Char('\n')), "an unfolded header value is one line", cached);

    const QString decoded = decodeMimeWords(text);
    if (!text.contains(QLatin1String("=?")))
        fuzz::check(decoded == text, "text without encoded words stays as it is");
    (void)decodeMailHeader(octets);
    (void)decodeMailHeader(text);
    (void)repairUtf8Mojibake(octets);
    (void)senderNameFromMailHeader(octets);
    (void)senderNameFromMailHeader(text);

    (void)decodeBytesForCharset(parts[0], charset);
    (void)decodeTransportText(octets, charset);
    (void)mimeCharset(octets);
    (void)decodeMimeWords(QStringLiteral("=?") + charset + QStringLiteral("?Q?") + octets + QStringLiteral("?="));

    const QByteArray printable = quotedPrintableDecodeBytes(octets);
    // Escapes shrink; characters above ASCII come out as their UTF-8 octets.
    fuzz::check(printable.size() <= 2 * parts[0].size(), "quoted-printable decoding at most doubles octet text");

    (void)attachmentNameFromMimeHeaderValue(octets);
    (void)attachmentNameFromMimeHeaderValue(text);
    (void)decodeRfc2231Value(octets);
    (void)percentDecodeBytes(text);
    return 0;
}
