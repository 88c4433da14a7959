#pragma once

// Turning a UID FETCH reply, as the session collects it line by line, into
// MailMessage records. The text heuristics the parser shares with the
// storage and the message details loader are in mime/body_text_checks.h.
//
// Nothing here fails: every missing piece has a default (uid 0, empty
// headers, "(sem assunto)", the fallback bodies, empty timestamps).

#include "imap/reply_lines.h"
#include "records/mail_records.h"

#include <QList>
#include <QString>
#include <QStringList>

// The reply of one UID FETCH command (tagged completion line included) to one
// message per FETCH block, newest (last received) first. A block starts at
// each untagged FETCH line outside literal data; lines of a literal are
// message text, whatever they look like.
QList<MailMessage> parseFetchedMessages(const ImapReply &reply, const QString &folderName,
                                        const QString &mailboxName);
// The same for reply lines known only as text: the literals are found from
// their "{N}" counts (see imapReplyFromLines).
QList<MailMessage> parseFetchedMessages(const QStringList &lines, const QString &folderName,
                                        const QString &mailboxName);

// One FETCH block (the untagged FETCH line, the literal's lines and whatever
// follows up to the next block) to one message.
MailMessage messageFromFetchBlock(const QString &block, const QString &folderName,
                                  const QString &mailboxName);

// The message source of a block or of stored raw text without the IMAP
// framing: FETCH and BODY[ lines, the trailing completion line, the final ")".
QString cleanImapFetchedMessage(const QString &text);
// Whether cleanImapFetchedMessage would give back unchanged the text these
// Latin-1 octets stand for: told without widening them to UTF-16.
bool isCleanFetchedSource(QByteArrayView latin1);

class MimePart;

namespace FetchParsing {

// Readable body of a block; never empty (falls back to a short notice).
QString cleanBody(const QString &block);
// Raw source of a block; "Sem conteúdo bruto disponível." when nothing is left.
QString cleanRawBody(const QString &block);
// Attachment names of a message source, with the header-only and image fallbacks.
QStringList fetchedAttachmentNames(const QString &text);
QStringList fetchedAttachmentNames(const MimePart &message);
bool containsImage(const QString &text);
// Address part of a raw From value.
QString senderEmail(const QString &from);
// Unfolded value of the first header line of that name anywhere in the block.
QString headerValue(const QString &block, const QString &name);
qint64 uidValue(const QString &block);
QString internalDateValue(const QString &block);

} // namespace FetchParsing
