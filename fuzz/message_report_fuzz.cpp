// Fuzz target for the inspect path: any bytes as a raw message through every
// MIME decoder, and the same bytes as HTML, text and date for the text and
// date functions directly.
#include "fuzz_support.h"

#include "mime/mail_dates.h"
#include "mime/message_report.h"
#include "mime/readable_text.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::HeapWatch heapWatch;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString octets = mailOctetTextFromBytes(bytes);
    (void)inspectMailMessage(octets);

    const QString text = QString::fromUtf8(bytes);
    (void)plainTextFromHtml(text);
    (void)cleanVisibleMailText(text);
    (void)parseMailDate(octets);
    return 0;
}
