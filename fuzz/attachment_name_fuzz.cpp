// Fuzz target for attachment names: whatever a message calls its attachment,
// the name used on disk is exactly one safe file name.
#include "fuzz_support.h"

#include "attachments/safe_file_names.h"
#include "mime/attachment_discovery.h"

#include <QStringList>

namespace {

// Besides control characters and the separators and signs that Windows refuses, this covers the
// Unicode direction controls (U+202A to U+202E, U+2066 to U+2069), which can make a name display
// in another order than it is stored.
bool isForbiddenCharacter(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
           || QStringView(u"\\/:*?\"<>|").contains(QChar(c));
}

bool isDeviceName(const QString &name)
{
    static const QStringList devices = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5",
                                        "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4",
                                        "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    // Windows reserves these names with any extension and in any case, so only the part before the
    // first dot counts: "con.txt" matches, "console.txt" does not.
    return devices.contains(name.section(QLatin1Char('.'), 0, 0).toUpper());
}

// Runs one name through safeAttachmentFileName and aborts on the first broken rule, with the start
// of the input and the result as detail.
void checkSafe(const QString &given)
{
    const QString name = safeAttachmentFileName(given);
    const QString detail = given.left(300) + QStringLiteral(" -> ") + name;
    fuzz::check(!name.isEmpty(), "a safe name is never empty", detail);
    for (const QChar c : name)
        fuzz::check(!isForbiddenCharacter(c.unicode()), "no separator, control or forbidden character", detail);
    // Shortening a name to fit a limit could cut a surrogate pair in two.
    fuzz::check(QStringView(name).isValidUtf16(), "no half surrogate pair", detail);
    fuzz::check(!name.startsWith(QLatin1Char('.')), "no leading dot", detail);
    fuzz::check(!name.endsWith(QLatin1Char('.')) && !name.endsWith(QLatin1Char(' ')), "no trailing dot or space",
                detail);
    fuzz::check(!isDeviceName(name), "never a device name", detail);
    fuzz::check(name.size() <= AttachmentNames::maxCharacters, "at most 180 characters", detail);
    // Checked apart from the character count, since one UTF-16 unit can take up to three bytes in
    // UTF-8.
    fuzz::check(name.toUtf8().size() <= AttachmentNames::maxUtf8Bytes, "within the UTF-8 budget", detail);
    // Cleaning twice must equal cleaning once. Names holding "=?", which opens a MIME encoded
    // word, are left out, as a second pass could decode them again.
    if (!name.contains(QLatin1String("=?")))
        fuzz::check(safeAttachmentFileName(name) == name, "a safe name stays as it is", detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Declared first, so it is destroyed last and its count covers everything below.
    const fuzz::HeapWatch heapWatch;
    const QByteArray input = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(input);
    // Latin-1 keeps each byte as one character, while UTF-8 replaces invalid bytes: C3 A9 is one
    // character in text and two here.
    const QString octets = QString::fromLatin1(input);
    checkSafe(text);
    checkSafe(octets);

    const QString fromPath = fileNameFromPath(text);
    // The result must not be empty, even for empty input or a path that ends in a separator.
    fuzz::check(!fromPath.isEmpty() && !fromPath.contains(QLatin1Char('/')) && !fromPath.contains(QLatin1Char('\\')),
                "the last segment of a path has no separator", fromPath);

    // Names as a message states them, in the header forms a part can use.
    const QString dispositions[] = {
        QStringLiteral("attachment; filename=\"") + octets + QLatin1Char('"'),
        QStringLiteral("attachment; filename*=utf-8''") + octets,
        QStringLiteral("attachment; filename*0=") + octets + QStringLiteral("; filename*1*=") + octets,
    };
    for (const QString &disposition : dispositions)
        checkSafe(attachmentNameFromMimeHeaderValue(disposition));
    return 0;
}
