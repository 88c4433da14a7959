/*
 * Derives display texts, type checks, sync period values and server hosts from mail records and
 * settings, computing them afresh on each call. The attachment checks rest on either the
 * lower-cased file extension or the MIME type, and the sync period functions map one enum to days,
 * label and stored name. Fixed tables and patterns are built once, on first use. Malformed input
 * mostly yields an empty string or nullopt, but a host that cannot be derived throws
 * EmailFormatError.
 */
#include "records/mail_records.h"

#include "text/ecma_regex.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

MailMessage MailMessage::copyWith(const Changes &changes) const
{
    MailMessage copy = *this;
    // A field left unset in changes keeps its current value, while one set to an empty text
    // overwrites it.
    if (changes.folder) copy.folder = *changes.folder;
    if (changes.preview) copy.preview = *changes.preview;
    if (changes.body) copy.body = *changes.body;
    if (changes.htmlBody) copy.htmlBody = *changes.htmlBody;
    if (changes.rawBody) copy.rawBody = *changes.rawBody;
    return copy;
}

namespace {

// The first `count` user-perceived characters (grapheme clusters) of text.
QString leadingGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int i = 0; i < count; ++i) {
        // Boundaries count UTF-16 units, so cutting at one keeps an emoji or combining sequence
        // whole. At the end of the text the result is -1, and shorter text comes back complete.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        end = int(next);
    }
    return text.left(end);
}

} // namespace

QString MailMessage::senderInitials() const
{
    static const QRegularExpression whitespaceRun(EcmaRegex::space + QStringLiteral("+"));
    const QString trimmed = sender.trimmed();
    if (trimmed.isEmpty()) return {};
    const QStringList parts = trimmed.split(whitespaceRun, Qt::SkipEmptyParts);
    // A single word gives its first two characters, "Ana" becoming "AN"; with more words the first
    // and last count, so "Ana Maria Souza" gives "AS".
    if (parts.size() <= 1) return leadingGraphemes(trimmed, 2).toUpper();
    return (leadingGraphemes(parts.first(), 1) + leadingGraphemes(parts.last(), 1)).toUpper();
}

QString MailAttachment::extension() const
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only the part after the last dot counts: "a.tar.gz" gives "gz", while "README" and "notes."
    // give an empty string.
    if (dot < 0 || dot == fileName.size() - 1) return {};
    return fileName.mid(dot + 1).toLower();
}

bool MailAttachment::isInline() const
{
    return disposition.toLower().contains(QLatin1String("inline"));
}

bool MailAttachment::isImage() const
{
    return mimeType.toLower().startsWith(QLatin1String("image/"));
}

bool MailAttachment::isPotentiallyUnsafe() const
{
    // Entries must be lower case and without a dot to match what extension() returns.
    static const QStringList unsafe = {
        "apk", "app", "bat", "cmd", "com", "dmg", "exe", "hta", "jar", "js",
        "jse", "msi", "msix", "pkg", "ps1", "scr", "sh", "vbs", "vbe", "wsf"};
    return unsafe.contains(extension());
}

bool MailAttachment::canPreviewText() const
{
    // The size limit holds for every type, and an attachment of exactly maxTextPreviewBytes still
    // passes.
    if (length() > maxTextPreviewBytes) return false;
    static const QStringList textLike = {
        "application/json", "application/xml", "application/sql",
        "application/yaml", "application/x-yaml"};
    const QString type = mimeType.toLower();
    return type.startsWith(QLatin1String("text/")) || textLike.contains(type);
}

bool MailAttachment::canPreviewImage() const
{
    static const QStringList previewable = {
        "image/jpeg", "image/jpg", "image/png", "image/gif", "image/webp", "image/bmp"};
    return previewable.contains(mimeType.toLower());
}

QString MailAttachment::typeLabel() const
{
    const QString ext = extension();
    if (!ext.isEmpty()) return ext.toUpper();
    // Without an extension the MIME subtype serves: "image/png" gives "PNG", and a type without a
    // slash is used whole.
    const qsizetype slash = mimeType.lastIndexOf(QLatin1Char('/'));
    const QString subtype = slash < 0 ? mimeType : mimeType.mid(slash + 1);
    if (subtype == QLatin1String("octet-stream")) return QStringLiteral("Arquivo");
    return subtype.toUpper();
}

const QList<MailFolder> &MailFolder::all()
{
    static const QList<MailFolder> folders = {
        {FolderNames::inbox, QStringLiteral("inbox")},
        {FolderNames::favorites, QStringLiteral("star_outline")},
        {FolderNames::sent, QStringLiteral("send")},
        {FolderNames::drafts, QStringLiteral("drafts")},
        {FolderNames::archive, QStringLiteral("archive")},
        {FolderNames::spam, QStringLiteral("report")},
        {FolderNames::trash, QStringLiteral("delete_outline")},
    };
    return folders;
}

std::optional<int> syncPeriodDays(MailSyncPeriod period)
{
    switch (period) {
    case MailSyncPeriod::lastWeek: return 7;
    case MailSyncPeriod::lastMonth: return 30;
    case MailSyncPeriod::lastYear: return 365;
    case MailSyncPeriod::all: return std::nullopt;
    }
    // Reached only by a value outside the cases above; the caller can't tell it from the unlimited
    // period.
    return std::nullopt;
}

QString syncPeriodLabel(MailSyncPeriod period)
{
    switch (period) {
    case MailSyncPeriod::lastWeek: return QStringLiteral("Última semana");
    case MailSyncPeriod::lastMonth: return QStringLiteral("Último mês");
    case MailSyncPeriod::lastYear: return QStringLiteral("Último ano");
    case MailSyncPeriod::all: return QStringLiteral("Todas as mensagens");
    }
    return {};
}

QString syncPeriodName(MailSyncPeriod period)
{
    switch (period) {
    case MailSyncPeriod::lastWeek: return QStringLiteral("lastWeek");
    case MailSyncPeriod::lastMonth: return QStringLiteral("lastMonth");
    case MailSyncPeriod::lastYear: return QStringLiteral("lastYear");
    case MailSyncPeriod::all: return QStringLiteral("all");
    }
    return {};
}

std::optional<MailSyncPeriod> syncPeriodFromName(const QString &name)
{
    // Reverses syncPeriodName by comparing exactly, case included, so a period missing from
    // allSyncPeriods() can't be read back from its name.
    for (MailSyncPeriod period : allSyncPeriods())
        if (syncPeriodName(period) == name) return period;
    return std::nullopt;
}

const QList<MailSyncPeriod> &allSyncPeriods()
{
    static const QList<MailSyncPeriod> periods = {
        MailSyncPeriod::lastWeek, MailSyncPeriod::lastMonth, MailSyncPeriod::lastYear,
        MailSyncPeriod::all};
    return periods;
}

namespace {

QString hostFor(const QString &configuredHost, const QString &email)
{
    const QString host = configuredHost.trimmed();
    // A configured host wins, and the address is then not looked at, however malformed.
    if (!host.isEmpty()) return host.toLower();
    const QStringList parts = email.trimmed().split(QLatin1Char('@'));
    if (parts.size() == 2 && !parts[1].trimmed().isEmpty())
        return QStringLiteral("mail.") + parts[1].trimmed().toLower();
    throw EmailFormatError{};
}

} // namespace

QString TavriAccountSettings::hostForEmail(const QString &email) const
{
    return hostFor(incomingHost, email);
}

QString TavriAccountSettings::smtpHostForEmail(const QString &email) const
{
    return hostFor(smtpHost, email);
}

QString mailPreviewText(const QString &body)
{
    constexpr qsizetype previewLength = 180;
    if (body.size() <= previewLength) return body;
    qsizetype cut = previewLength;
    // Steps back to 179 units when the cut would separate the halves of a surrogate pair.
    if (body[cut - 1].isHighSurrogate()) --cut;
    return body.left(cut) + QStringLiteral("...");
}

QString accountKey(const QString &address)
{
    return address.trimmed().toLower();
}

bool isValidEmailAddress(const QString &text)
{
    static const QString part = QStringLiteral("[^@<>") + QLatin1String(EcmaRegex::whitespaceChars) + QStringLiteral("]+");
    static const QRegularExpression pattern(QStringLiteral("^") + part + QStringLiteral("@") + part +
                                            QStringLiteral("\\.") + part + QStringLiteral("\\z"));
    // Outer white space is ignored here, so a caller that stores an accepted text must trim it
    // itself.
    return pattern.match(text.trimmed()).hasMatch();
}
