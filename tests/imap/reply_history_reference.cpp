// The reply-history removal and the undecoded-base64 test as first written:
// one marker at a time and one character at a time. The vector scans that
// replaced them (text/quoted_history.h, text/base64_run.h) must give exactly
// what these give.

#include "reply_history_reference.h"

#include "text/ascii_text.h"
#include "text/ecma_whitespace.h"

#include <QLatin1StringView>
#include <QStringList>

#include <algorithm>

namespace {

bool isSpace(QChar c)
{
    return isEcmaWhitespace(c.unicode());
}

// Case-insensitive comparison with an ASCII word, as an ECMAScript /i pattern
// without the u flag does it.
bool matchesAt(QStringView text, qsizetype pos, QLatin1StringView word)
{
    return AsciiText::startsWithIgnoringCase(text, pos, word);
}

// A cheap first test of matchesAt: the character at pos equals the word's
// first one in some ASCII case (or differs from it in bit 0x20 only).
bool mayMatchAt(QStringView text, qsizetype pos, QLatin1StringView word)
{
    return (text[pos].unicode() | 0x20) == (char16_t(uchar(word[0].toLatin1())) | 0x20);
}

qsizetype lastIndexOfWord(QStringView text, QLatin1StringView word)
{
    for (qsizetype pos = text.size() - word.size(); pos >= 0; --pos) {
        if (mayMatchAt(text, pos, word) && matchesAt(text, pos, word))
            return pos;
    }
    return -1;
}

// Start of the whitespace run that ends right before pos.
qsizetype whitespaceRunStart(QStringView text, qsizetype pos)
{
    while (pos > 0 && isSpace(text[pos - 1]))
        --pos;
    return pos;
}

// Positions where `lead` begins right after a whitespace character.
template<typename Accept>
qsizetype firstMarkerAfterWhitespace(QStringView text, QLatin1StringView lead, Accept accept)
{
    for (qsizetype pos = 1; pos < text.size(); ++pos) {
        if (mayMatchAt(text, pos, lead) && matchesAt(text, pos, lead) && isSpace(text[pos - 1]) && accept(pos))
            return whitespaceRunStart(text, pos);
    }
    return -1;
}

// `\s+<lead>.+<tail>.*$` with "." matching line ends: a reply header such as
// "On <date>, <name> wrote:". The first lead qualifies when any tail follows it
// with at least one character between them; if it does not, no later lead can.
qsizetype replyHeaderStart(QStringView text, QLatin1StringView lead, QLatin1StringView tail)
{
    const qsizetype lastTail = lastIndexOfWord(text, tail);
    if (lastTail < 0)
        return -1;
    for (qsizetype pos = 1; pos < text.size(); ++pos) {
        if (mayMatchAt(text, pos, lead) && matchesAt(text, pos, lead) && isSpace(text[pos - 1])) {
            return lastTail >= pos + lead.size() + 1 ? whitespaceRunStart(text, pos) : -1;
        }
    }
    return -1;
}

// `\s+<label>\s.+$` with "." matching line ends: a forwarded header line.
qsizetype forwardedHeaderStart(QStringView text, QLatin1StringView label)
{
    return firstMarkerAfterWhitespace(text, label, [&](qsizetype pos) {
        const qsizetype after = pos + label.size();
        return after + 1 < text.size() && isSpace(text[after]);
    });
}

qsizetype skipHyphens(QStringView text, qsizetype pos)
{
    while (pos < text.size() && text[pos] == u'-')
        ++pos;
    return pos;
}

// `\s+-{2,}\s*<words>\s*-{2,}.*$` with "." matching line ends: an
// "----- Original Message -----" divider.
qsizetype dividerStart(QStringView text, QLatin1StringView words)
{
    return firstMarkerAfterWhitespace(text, QLatin1StringView("--"), [&](qsizetype pos) {
        qsizetype at = skipHyphens(text, pos);
        at = skipEcmaWhitespace(text, at);
        if (!matchesAt(text, at, words))
            return false;
        at = skipEcmaWhitespace(text, at + words.size());
        return skipHyphens(text, at) - at >= 2;
    });
}

QString cutAt(const QString &text, qsizetype start)
{
    return start < 0 ? text : text.left(start);
}

bool isBase64Char(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
        || u == u'+' || u == u'/' || u == u'=';
}

} // namespace

QString stripQuotedConversationByMarkers(const QString &text)
{
    // Each marker needs whitespace before it, so a marker at the very start of
    // the text is kept; each removes from its marker to the end of the text.
    QString kept = text;
    kept = cutAt(kept, replyHeaderStart(kept, QLatin1StringView("On "), QLatin1StringView(" wrote:")));
    kept = cutAt(kept, replyHeaderStart(kept, QLatin1StringView("Em "), QLatin1StringView(" escreveu:")));
    kept = cutAt(kept, forwardedHeaderStart(kept, QLatin1StringView("De:")));
    kept = cutAt(kept, forwardedHeaderStart(kept, QLatin1StringView("From:")));
    kept = cutAt(kept, dividerStart(kept, QLatin1StringView("Mensagem original")));
    kept = cutAt(kept, dividerStart(kept, QLatin1StringView("Original Message")));

    // Quoted lines: cut before every whitespace character followed by ">" and
    // drop the pieces that are quotations.
    QStringList unquoted;
    const QStringView view(kept);
    qsizetype pieceStart = 0;
    const auto takePiece = [&](qsizetype end) {
        const QStringView piece = view.sliced(pieceStart, end - pieceStart);
        const QStringView content = piece.sliced(skipEcmaWhitespace(piece, 0));
        if (!content.startsWith(u'>'))
            unquoted.append(piece.toString());
    };
    for (qsizetype pos = 0; pos + 1 < view.size(); ++pos) {
        if (isSpace(view[pos]) && view[pos + 1] == u'>') {
            takePiece(pos);
            pieceStart = pos + 1;
        }
    }
    takePiece(view.size());

    return collapseEcmaWhitespace(unquoted.join(u' '));
}

bool looksLikeEncodedBlobByRuns(const QString &text)
{
    constexpr qsizetype minimumRun = 120;
    qsizetype nonSpace = 0;
    qsizetype run = 0;
    qsizetype longestRun = 0;
    for (const QChar c : text) {
        // Whitespace is removed first, so base64 wrapped over many lines
        // still counts as one run.
        if (isSpace(c))
            continue;
        ++nonSpace;
        run = isBase64Char(c) ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    return nonSpace >= minimumRun && longestRun >= minimumRun;
}

