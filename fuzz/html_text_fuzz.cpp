// Fuzz target for the readable text: HTML reduced to text (the one-pass
// reading of simple documents must agree with the full parse), the cleaning
// of links and tokens, and the one-pass "already clean" shortcut, which must
// never claim a text is clean when cleaning would change it.
#include "fuzz_support.h"

#include "mime/readable_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::HeapWatch heapWatch;
    const QByteArray input = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(input);

    const QString fromHtml = plainTextFromHtml(text);
    fuzz::check(fromHtml == fromHtml.trimmed(), "text from HTML is trimmed", fromHtml);
    const QString byFullParse = plainTextFromHtmlByFullParse(text);
    fuzz::check(fromHtml == byFullParse, "the one-pass reading agrees with the full parse",
                text + QStringLiteral("\n--- read in one pass:\n") + fromHtml
                    + QStringLiteral("\n--- full parse:\n") + byFullParse);

    for (const QString &candidate : {text, fromHtml}) {
        const QString cleaned = cleanVisibleMailText(candidate);
        if (isPlainlyCleanMailText(candidate))
            fuzz::check(cleaned == candidate, "a text called clean is left as it is by cleaning", candidate);
        fuzz::check(!cleaned.contains(QLatin1Char('\n')), "cleaned text is one line", cleaned);
    }
    (void)visibleMailTextFromMime(QString::fromLatin1(input));
    return 0;
}
