// Fuzz target for the stored forms read back at start: the cache file's
// message cache object (read with and without handing consumed input back,
// as the restore does), a stored message list, the saved-state maps, and the
// cache file reader itself. Properties: the restore's reader gives the same
// answer as the plain decoder, and stored messages settle: after one round
// of saving and restoring, further rounds change nothing.
#include "fuzz_support.h"

#include "imap/fetch_parsing.h"
#include "mime/attachment_discovery.h"
#include "mime/readable_text.h"
#include "storage/cache_file.h"
#include "text/consumed_input.h"
#include "storage/saved_state_codec.h"
#include "storage/stored_message.h"
#include "storage/stored_message_reader.h"
#include "text/utf8_check.h"

#include <QTemporaryDir>

namespace {

QByteArray messagesJson(const QList<MailMessage> &messages)
{
    QByteArray json;
    for (const MailMessage &message : messages)
        json += storedMessageJson(message) + '\n';
    return json;
}

QByteArray cacheJson(const AccountMessageLists &lists)
{
    QByteArray json;
    for (auto it = lists.constBegin(); it != lists.constEnd(); ++it)
        json += it.key().toUtf8() + ":\n" + messagesJson(it.value());
    return json;
}

void checkCacheObject(const QByteArray &input)
{
    bool wellFormed = false;
    const AccountMessageLists decoded = decodeAccountMessageCacheUtf8(input, &wellFormed);

    // The restore's path: no separate UTF-8 pass, consumed input released.
    QByteArray privateCopy(input.constData(), input.size());
    std::optional<AccountMessageLists> restored;
    {
        ConsumedInputReleaser releaser(privateCopy);
        restored = readAccountMessageCache(privateCopy, &releaser);
    }
    if (wellFormed) {
        fuzz::check(restored.has_value(), "a readable cache is readable on the restore path");
        fuzz::check(cacheJson(*restored) == cacheJson(decoded), "restore path reads the same messages",
                    QString::fromUtf8(cacheJson(decoded)));
    } else if (restored && isValidUtf8Text(input) && !QByteArrayView(input).trimmed().isEmpty()) {
        fuzz::fail("the restore path reads a cache the decoder rejects");
    }
    if (!wellFormed)
        return;

    // A message stored without a preview reads back with the placeholder
    // preview, which the next read rebuilds from the source (the repairs are
    // defined that way); from the second save on, nothing may change.
    AccountMessageLists generation = decoded;
    QByteArray previous;
    for (int save = 1; save <= 3; ++save) {
        const QByteArray encoded = encodeAccountMessageCache(generation);
        bool again = false;
        generation = decodeAccountMessageCacheUtf8(encoded, &again);
        fuzz::check(again, "a written cache reads back", QString::fromUtf8(encoded));
        const QByteArray current = cacheJson(generation);
        if (save == 3)
            fuzz::check(current == previous, "a cache saved and restored again and again settles after one round",
                        QString::fromUtf8(previous) + QStringLiteral("\n---\n") + QString::fromUtf8(current));
        previous = current;
    }
}

void checkMessageList(const QByteArray &input)
{
    bool wellFormed = false;
    const QList<MailMessage> messages = listFromJsonUtf8(input, &wellFormed);
    const QList<MailMessage> fromText = listFromJson(QString::fromUtf8(input));
    if (isValidUtf8Text(input))
        fuzz::check(messagesJson(fromText) == messagesJson(messages), "text and UTF-8 list readers agree");
    if (!wellFormed)
        return;
    const QList<MailMessage> second = listFromJsonUtf8(listToJsonUtf8(messages));
    const QList<MailMessage> third = listFromJsonUtf8(listToJsonUtf8(second));
    fuzz::check(messagesJson(third) == messagesJson(second), "a list saved and restored again and again settles after one round",
                QString::fromUtf8(messagesJson(second)) + QStringLiteral("\n---\n") + QString::fromUtf8(messagesJson(third)));
}

void checkCacheFileReader(const QByteArray &input)
{
    static QTemporaryDir directory;
    QFile file(accountMessageCacheFile(directory.path()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fuzz::fail("cannot write the cache file for the reader");
    file.write(input);
    file.close();

    const cachefile::ReadOutcome checked = cachefile::readCacheFile(directory.path());
    if (isValidUtf8Text(input)) {
        fuzz::check(checked.kind == cachefile::ReadOutcome::Kind::text && checked.text == input,
                    "a UTF-8 cache file reads back as it is");
    } else {
        fuzz::check(checked.kind == cachefile::ReadOutcome::Kind::failed, "a cache file that is not UTF-8 is refused");
    }
    const cachefile::ReadOutcome unchecked = cachefile::readCacheFile(directory.path(), cachefile::Utf8Check::byParser);
    fuzz::check(unchecked.kind == cachefile::ReadOutcome::Kind::text && unchecked.text == input,
                "the parser-checked read hands over the bytes as they are");
}

// The restore judges stored sources and bodies from their octets: each
// quick answer must be the text functions' own.
void checkOctetShortcuts(const QByteArray &octets)
{
    const QString text = QString::fromLatin1(octets);
    const bool handedBack = cleanImapFetchedMessage(text).constData() == text.constData();
    fuzz::check(isCleanFetchedSource(octets) == handedBack, "the octet clean-source check answers as the text one",
                text.left(300));
    if (!mayNameAttachments(octets))
        fuzz::check(attachmentNamesFromMime(text).isEmpty(), "a source denied attachment names has none",
                    text.left(300));
    fuzz::check(isPlainlyCleanLatin1MailText(octets) == isPlainlyCleanMailText(text),
                "the octet clean-text check answers as the text one", text.left(300));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::HeapWatch heapWatch;
    const QByteArray input = fuzz::bytes(data, size);
    checkCacheObject(input);
    checkMessageList(input);
    checkCacheFileReader(input);
    checkOctetShortcuts(input);

    const QString text = QString::fromUtf8(input);
    (void)decodeAccountSettings(text);
    (void)decodeAccountUidSets(text);
    (void)decodeAccountPasswords(text);
    return 0;
}
