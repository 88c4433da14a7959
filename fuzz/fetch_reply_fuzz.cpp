// Fuzz target for fetch-reply parsing: any bytes as the reply of a UID FETCH,
// cut into lines the way the session cuts them, through the parser and the
// raw-source cleaning it shares with the storage.
#include "fuzz_support.h"

#include "imap/fetch_parsing.h"
#include "mime/body_text_checks.h"
#include "text/base64_run.h"
#include "text/quoted_history.h"
#include "imap/reply_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::HeapWatch heapWatch;
    const QByteArray input = fuzz::bytes(data, size);
    const ImapReply reply = imapReplyFromBytes(input);
    const QList<MailMessage> messages =
        parseFetchedMessages(reply, QStringLiteral("inbox"), QStringLiteral("INBOX"));
    for (const MailMessage &message : messages) {
        fuzz::check(!message.body.isEmpty(), "a fetched message always has a body");
        fuzz::check(!message.subject.isEmpty(), "a fetched message always has a subject");
    }

    const QString octets = QString::fromLatin1(input);
    (void)cleanImapFetchedMessage(octets);
    (void)mimeMessageLooksComplete(octets);
    (void)holdsBase64Run(octets, 120);
    (void)withoutQuotedHistory(QString::fromUtf8(input));
    return 0;
}
