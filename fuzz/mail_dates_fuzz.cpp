// Fuzz target for mail dates: every date form the Date header and
// INTERNALDATE take, and the list and reader formats built from them.
#include "fuzz_support.h"

#include "mime/mail_dates.h"
#include "records/mail_records.h"

#include <QTimeZone>

// Reads the input bytes both as Latin-1 and as UTF-8 and passes them to the date parsers, then to
// the list and detail formatters. Input that does not parse is accepted, but a returned date must
// be valid. Detail results are discarded, so that formatter is merely exercised.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::HeapWatch heapWatch;
    const QByteArray input = fuzz::bytes(data, size);
    const QString octets = QString::fromLatin1(input);
    const QString text = QString::fromUtf8(input);

    // Octets C3 A9 are two characters in the first reading and one in the second.
    for (const QString &candidate : {octets, text}) {
        const std::optional<QDateTime> parsed = parseMailDate(candidate);
        if (parsed) {
            fuzz::check(parsed->isValid(), "a parsed date is valid", candidate);
            // A zero offset passes even when the time spec is not Qt::UTC.
            fuzz::check(parsed->timeSpec() == Qt::UTC || parsed->offsetFromUtc() == 0, "a parsed date is in UTC",
                        candidate);
        }
        for (const auto &result : {parseRfc822MailDate(candidate), parseImapInternalDate(candidate)})
            fuzz::check(!result || result->isValid(), "a parsed date is valid", candidate);
        (void)mailMonthNumber(candidate);
    }

    // A fixed current time keeps a replayed input's result the same on every run.
    static const QDateTime now(QDate(2026, 3, 29), QTime(12, 0), Qt::UTC);
    const QString shortTime = formatMailDisplayTime(octets, text, now);
    fuzz::check(shortTime.isEmpty() || shortTime.size() == 5, "the list shows HH:mm or dd/MM", shortTime);

    MailMessage message;
    message.receivedAt = text;
    message.rawBody = QStringLiteral("Date: ") + octets + QStringLiteral("\n\nbody");
    message.time = QStringLiteral("12:00");
    (void)formatMailDetailDateTime(message);
    // Formats again with receivedAt empty, leaving the Date header and time set.
    message.receivedAt.clear();
    (void)formatMailDetailDateTime(message);
    return 0;
}
