/*
 * Maps an attachment to the texts, icon and colour that stand for it, without keeping any state.
 * The icon and the colour each come from a chain of tests in which the first match wins, so the
 * order of the tests is part of the result. Both chains share the private kind tests, which go
 * mostly by file extension.
 */
#include "screens/reader/attachment_presentation.h"

#include <cmath>

namespace {

// The comparison is case-sensitive and the candidates are in lower case.
bool extensionIn(const MailAttachment &attachment, std::initializer_list<const char *> extensions)
{
    const QString extension = attachment.extension();
    for (const char *candidate : extensions)
        if (extension == QLatin1String(candidate)) return true;
    return false;
}

bool isPdf(const MailAttachment &attachment)
{
    // Either sign is enough, so a PDF sent under a generic MIME type is still recognised by its
    // extension.
    return attachment.mimeType.toLower() == QLatin1String("application/pdf") || attachment.extension() == QLatin1String("pdf");
}

bool isDocument(const MailAttachment &a) { return extensionIn(a, {"doc", "docx", "odt", "rtf"}); }
bool isSpreadsheet(const MailAttachment &a) { return extensionIn(a, {"xls", "xlsx", "ods", "csv"}); }
bool isPresentation(const MailAttachment &a) { return extensionIn(a, {"ppt", "pptx", "odp"}); }
bool isArchive(const MailAttachment &a) { return extensionIn(a, {"zip", "rar", "7z", "gz", "tar"}); }

// One decimal, rounded half away from zero, "." as separator.
QString oneDecimal(double value) { return QString::number(std::round(value * 10.0) / 10.0, 'f', 1); }

} // namespace

// The unit is picked from the byte count before rounding. 1536 gives "1.5 KB"; 10239 is still
// below ten kilobytes and rounds to "10.0 KB", while 10240 takes the next branch and gives "10
// KB".
QString formatAttachmentSize(qint64 bytes)
{
    constexpr qint64 kilo = 1024;
    constexpr qint64 mega = kilo * kilo;
    constexpr qint64 giga = mega * kilo;
    if (bytes < kilo) return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 10 * kilo) return oneDecimal(double(bytes) / kilo) + QStringLiteral(" KB");
    if (bytes < mega) return QString::number(std::llround(double(bytes) / kilo)) + QStringLiteral(" KB");
    if (bytes < giga) return oneDecimal(double(bytes) / mega) + QStringLiteral(" MB");
    return oneDecimal(double(bytes) / giga) + QStringLiteral(" GB");
}

QString attachmentIcon(const MailAttachment &attachment)
{
    const QString type = attachment.mimeType.toLower();
    if (attachment.isImage()) return QStringLiteral("image");
    if (type.startsWith(QLatin1String("video/"))) return QStringLiteral("movie");
    if (type.startsWith(QLatin1String("audio/"))) return QStringLiteral("audio_file");
    if (isPdf(attachment)) return QStringLiteral("picture_as_pdf");
    if (isDocument(attachment)) return QStringLiteral("description");
    if (isSpreadsheet(attachment)) return QStringLiteral("table_chart");
    if (isPresentation(attachment)) return QStringLiteral("slideshow");
    if (isArchive(attachment)) return QStringLiteral("folder_zip");
    // Tested after the extension kinds, so a csv file gets the table icon even when it can be
    // previewed as text.
    if (attachment.canPreviewText()) return QStringLiteral("code");
    return QStringLiteral("insert_drive_file");
}

QColor attachmentIconColor(const MailAttachment &attachment)
{
    // Tested first, so the warning colour wins over the colour of the kind.
    if (attachment.isPotentiallyUnsafe()) return QColor(0xB3, 0x26, 0x1E);
    // PDFs share this red, so the colour alone does not tell them from unsafe files.
    if (isPdf(attachment)) return QColor(0xB3, 0x26, 0x1E);
    if (isDocument(attachment)) return QColor(0x25, 0x57, 0xA7);
    if (isSpreadsheet(attachment)) return QColor(0x08, 0x79, 0x68);
    if (isPresentation(attachment)) return QColor(0xC7, 0x54, 0x1A);
    // Images, audio, video and archives have no test of their own here and share this colour with
    // unknown kinds.
    return QColor(0x52, 0x60, 0x6D);
}

QString attachmentInfoLine(const MailAttachment &attachment)
{
    // An inline part of 1536 bytes ends in "1.5 KB • incorporado".
    QStringList parts{attachment.typeLabel(), formatAttachmentSize(attachment.length())};
    if (attachment.isInline()) parts.append(QStringLiteral("incorporado"));
    return parts.join(QStringLiteral(" • "));
}

QString attachmentCardKey(const MailAttachment &attachment)
{
    // Index 0, "a.pdf" and 10 bytes give "0-a.pdf-10". The index keeps two files of equal name and
    // size apart; the contents are not compared.
    return QString::number(attachment.index) + QLatin1Char('-') + attachment.fileName + QLatin1Char('-')
        + QString::number(attachment.length());
}

QString attachmentCountText(qsizetype count)
{
    // Zero takes the plural form, "0 anexos".
    return count == 1 ? QStringLiteral("1 anexo") : QString::number(count) + QStringLiteral(" anexos");
}
