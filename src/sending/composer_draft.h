#pragma once

// A message being written, kept as a local message in "Rascunhos" so that
// nothing typed is lost when the composer closes or the application dies.
//
// The stored record is an ordinary message (mailbox "DRAFT-LOCAL", UID 0):
// its sender shows the recipients, its subject and preview what was typed.
// Everything needed to reopen the composer exactly as it was (the recipients
// and subject as typed, the body, the attachment paths, the server key of the
// message a reply answers) lives in its raw source: a plain-text MIME message
// whose "X-Tavrimail-Draft-*" headers carry the values as base64 of UTF-8, so
// a reader that knows nothing of drafts sees a text message and ignores them.

#include "records/mail_records.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

inline const QString draftMailbox = QStringLiteral("DRAFT-LOCAL");

struct ComposerDraft {
    QString recipients;  // the "Para" field as typed
    QString subject;     // as typed
    QString body;        // as typed
    QStringList attachmentPaths;
    bool isReply = false;
    QString replyToServerKey;  // a reply's message, when it was a server message

    bool operator==(const ComposerDraft &) const = default;
};

bool isDraftMessage(const MailMessage &message);

// The draft's record in "Rascunhos", as of `savedAt`.
MailMessage draftMessage(const ComposerDraft &draft, const QString &accountAddress, const QDateTime &savedAt);

// What a draft's record holds; nothing when the record is no draft or its
// source no longer carries the draft headers.
std::optional<ComposerDraft> composerDraftFromMessage(const MailMessage &message);
