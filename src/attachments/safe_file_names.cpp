#include "attachments/safe_file_names.h"

#include "mime/header_decoding.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

bool isTrimmedSpace(QChar c)
{
    // QChar::isSpace plus the byte order mark, which mail clients leave at the
    // start of names more often than one would think.
    return c.isSpace() || c.unicode() == 0xFEFF;
}

QString trimSpace(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmedSpace(text.at(start))) ++start;
    while (end > start && isTrimmedSpace(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

bool isReservedDeviceName(const QString &name)
{
    static const QStringList reserved = {
        "CON", "PRN", "AUX", "NUL",
        "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
        "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    return reserved.contains(name.section(QLatin1Char('.'), 0, 0).toUpper());
}

// The extension kept when a long name is shortened: from the last dot on,
// when that dot is not the first character and the extension is short.
QString keptExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.size() - dot > AttachmentNames::maxExtensionCharacters) return {};
    return name.mid(dot);
}

// The first `length` UTF-16 units of text, one less when the cut would split
// a surrogate pair (a lone surrogate cannot be encoded as a file name).
QString leftWithoutSplitPair(const QString &text, qsizetype length)
{
    if (length <= 0) return {};
    if (length < text.size() && text.at(length - 1).isHighSurrogate()) --length;
    return text.left(length);
}

QString shortenedToCharacters(const QString &name)
{
    if (name.size() <= AttachmentNames::maxCharacters) return name;
    const QString extension = keptExtension(name);
    return leftWithoutSplitPair(name, AttachmentNames::maxCharacters - extension.size()) + extension;
}

// Names of many multi-byte characters can fit in 180 characters and still be
// too long for file systems that count bytes (255 on ext4, APFS, NTFS via
// UTF-16 is fine): cut the stem further, keeping the extension.
QString shortenedToUtf8Budget(const QString &name)
{
    if (name.toUtf8().size() <= AttachmentNames::maxUtf8Bytes) return name;
    const QString extension = keptExtension(name);
    const QStringView stem = QStringView(name).left(name.size() - extension.size());
    const qsizetype budget = AttachmentNames::maxUtf8Bytes - extension.toUtf8().size();
    // A longer prefix never takes fewer bytes: search for the longest one
    // that fits (the whole stem does not, or the name would have).
    qsizetype fits = 0;
    qsizetype tooLong = stem.size();
    while (tooLong - fits > 1) {
        const qsizetype middle = fits + (tooLong - fits) / 2;
        (stem.left(middle).toUtf8().size() <= budget ? fits : tooLong) = middle;
    }
    while (fits > 0 && stem.at(fits - 1).isHighSurrogate()) --fits;
    return stem.left(fits).toString() + extension;
}

// Dots and blanks at the front go together: removing only the dots of
// ". .profile" would leave the name starting with a blank, and trimming
// first would leave it starting with a dot.
QString withoutLeadingDotsAndSpaces(const QString &name)
{
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == QLatin1Char('.') || isTrimmedSpace(name.at(start))))
        ++start;
    return name.mid(start);
}

QString withoutTrailingDotsAndSpaces(QString name)
{
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || isTrimmedSpace(name.back())))
        name.chop(1);
    return name;
}

// Steps that must hold for the final name; repeated after shortening, since a
// cut can end a name in a dot or space again.
QString finishedName(QString name)
{
    name = withoutTrailingDotsAndSpaces(name);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = AttachmentNames::fallback;
    if (isReservedDeviceName(name)) name.prepend(QLatin1Char('_'));
    return name;
}

} // namespace

QString safeAttachmentFileName(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]+"));
    static const QRegularExpression controls(QStringLiteral("[\\x{00}-\\x{1F}\\x{7F}]"));
    static const QRegularExpression bidiFormatting(QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));

    QString result = decodeMimeWords(name);
    result = result.split(separators).last();
    result.remove(controls);
    result.remove(bidiFormatting);
    result.replace(forbidden, QStringLiteral("_"));
    result = withoutLeadingDotsAndSpaces(trimSpace(result));
    result = finishedName(result);
    if (result.size() <= AttachmentNames::maxCharacters && result.toUtf8().size() <= AttachmentNames::maxUtf8Bytes)
        return result;
    return finishedName(shortenedToUtf8Budget(shortenedToCharacters(result)));
}

QString fileNameFromPath(const QString &path)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    const QStringList segments = path.split(separators, Qt::SkipEmptyParts);
    return segments.isEmpty() ? AttachmentNames::fallback : segments.last();
}
