#pragma once

// The value records every subsystem passes around. All are immutable values:
// a MailMessage changes only by building a new one through copyWith.

#include "text/packed_text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct MailMessage {
    QString folder;
    QString mailbox;
    qint64 uid = 0;
    QString sender;
    QString senderEmail;
    QString subject;
    QString preview;
    // The readable text; most of it fits in Latin-1 (see text/packed_text.h).
    PackedText body;
    QString htmlBody;
    // The source as received, octet text (see text/packed_text.h).
    PackedText rawBody;
    QStringList attachmentNames;
    QString time;
    QString receivedAt;
    bool unread = false;

    struct Changes {
        std::optional<QString> folder = std::nullopt;
        std::optional<QString> preview = std::nullopt;
        std::optional<QString> body = std::nullopt;
        std::optional<QString> htmlBody = std::nullopt;
        std::optional<QString> rawBody = std::nullopt;
    };
    // Only these five fields can change; everything else is copied as it is.
    MailMessage copyWith(const Changes &changes) const;
    MailMessage copyWith() const { return *this; }

    bool hasAttachments() const { return !attachmentNames.isEmpty(); }
    QString senderInitials() const;
};

struct MailAttachment {
    QString fileName;
    QString mimeType = QStringLiteral("application/octet-stream");
    QByteArray bytes;
    int index = 0;
    QString disposition;
    QString contentId;
    QString charset = QStringLiteral("utf-8");

    QString extension() const;
    qint64 length() const { return bytes.size(); }
    bool isInline() const;
    bool isImage() const;
    bool isPotentiallyUnsafe() const;
    bool canPreviewText() const;
    bool canPreviewImage() const;
    QString typeLabel() const;

    static constexpr qint64 maxTextPreviewBytes = 2097152;
};

struct MailMessageDetails {
    MailMessage message;
    QList<MailAttachment> attachments;
};

// Icons are Material Icons names (the font bundled with the application).
struct MailFolder {
    QString name;
    QString icon;

    static const QList<MailFolder> &all();  // the seven local folders, in order
};

namespace FolderNames {
inline const QString inbox = QStringLiteral("Entrada");
inline const QString favorites = QStringLiteral("Favoritos");
inline const QString sent = QStringLiteral("Enviados");
inline const QString drafts = QStringLiteral("Rascunhos");
inline const QString archive = QStringLiteral("Arquivo");
inline const QString spam = QStringLiteral("Spam");
inline const QString trash = QStringLiteral("Lixeira");
} // namespace FolderNames

enum class MailSyncPeriod { lastWeek, lastMonth, lastYear, all };

std::optional<int> syncPeriodDays(MailSyncPeriod period);
QString syncPeriodLabel(MailSyncPeriod period);
QString syncPeriodName(MailSyncPeriod period);  // "lastWeek", ... as stored
std::optional<MailSyncPeriod> syncPeriodFromName(const QString &name);
const QList<MailSyncPeriod> &allSyncPeriods();  // in the order of the choice dialog

enum class ImapFolderKind { inbox, spam };

// Raised by hostForEmail / smtpHostForEmail for an address with no derivable host.
struct EmailFormatError {
    QString message = QStringLiteral("Email inválido.");
};

struct TavriAccountSettings {
    QString incomingHost;
    int incomingPort = 993;
    QString smtpHost;
    int smtpPort = 465;
    bool smtpUseSsl = true;

    // Throws EmailFormatError when the host must be derived and cannot be.
    QString hostForEmail(const QString &email) const;
    QString smtpHostForEmail(const QString &email) const;

    bool operator==(const TavriAccountSettings &) const = default;
};

struct TavriLoginResult {
    bool success = false;
    QString message;
    std::optional<QString> email;     // absent on failure
    std::optional<QString> password;  // absent on failure
    TavriAccountSettings settings;
    QList<MailMessage> messages;
};

struct MailSendResult {
    bool success = false;
    QString message;
};

struct OutgoingMailDraft {
    QStringList recipients;
    QString subject;
    QString body;
    QStringList attachmentPaths;
};

// The list's one-line preview of a body: the body itself up to 180 characters,
// else its first 180 characters and "..." (never half a surrogate pair).
QString mailPreviewText(const QString &body);

QString accountKey(const QString &address);
bool isValidEmailAddress(const QString &text);
