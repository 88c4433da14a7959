// Every marker of quoted history starts right after white space with one of
// a few characters, so one pass visits only those places and notes the first
// of each marker kind. Which markers then cut is settled from those notes:
// a marker that does not fit in the text as cut by the markers before it is
// never followed by a later one of its kind that fits (each later one ends
// further on), so the first of each kind is the only one that matters.

#include "text/quoted_history.h"

#include "text/ascii_text.h"
#include "text/ecma_whitespace.h"

#include <QLatin1StringView>
#include <QStringView>

#include <bit>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Where a marker begins: the character after white space, compared with | 0x20.
constexpr char16_t markerStarts[] = {u'o', u'e', u'd', u'f', u'w', u'-', u'>'};

bool mayStartMarker(char16_t c)
{
    const char16_t folded = c | 0x20;
    for (const char16_t start : markerStarts)
        if (folded == start)
            return true;
    return false;
}

// Calls visit(p) for every p >= 1 with white space at p - 1 and a possible
// marker start at p, in increasing order; eight at a time, only where the
// character after p makes one of the markers' two-letter openings (most
// words start with one of the letters, few with one of these). Returns
// whether the text has white space other than single spaces after position
// 0 (then collapsing it would change more than its ends). With
// `singleSpaces` the text is known to hold no white space but single U+0020
// spaces.
template <bool singleSpaces, typename Visit>
bool forEachMarkerCandidate(QStringView text, Visit visit)
{
    const char16_t *s = text.utf16();
    const qsizetype size = text.size();
    bool irregularSpace = false;
    qsizetype p = 1;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i space = _mm_set1_epi16(u' ');
    const __m128i tab = _mm_set1_epi16(u'\t');
    const __m128i four = _mm_set1_epi16(4);
    const __m128i noBreakSpace = _mm_set1_epi16(short(0xA0));
    const __m128i lastLatin1 = _mm_set1_epi16(0xFF);
    const __m128i fold = _mm_set1_epi16(0x20);
    const auto equal = [](__m128i v, char16_t c) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(short(c))); };
    // Lanes from `low` to low + span.
    const auto within = [zero](__m128i v, char16_t low, char16_t span) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(short(low))), _mm_set1_epi16(short(span))),
                               zero);
    };
    // The white space of isEcmaWhitespace beyond Latin-1.
    const auto beyondLatin1White = [&](__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_or_si128(equal(v, 0x1680), within(v, 0x2000, 0x0A)),
                                         _mm_or_si128(within(v, 0x2028, 1), equal(v, 0x202F))),
                            _mm_or_si128(_mm_or_si128(equal(v, 0x205F), equal(v, 0x3000)), equal(v, 0xFEFF)));
    };
    // Openings, compared with | 0x20 as the markers' own test compares them:
    // "On", "wr", "Em", "es", "De", "Fr", "--" and ">" followed by anything.
    // The two letters' low bytes make one key (other characters sharing a
    // low byte only pass on to the markers' own test).
    const auto opening = [&](__m128i folded, __m128i nextFolded) {
        const __m128i key = _mm_or_si128(_mm_slli_epi16(folded, 8), _mm_and_si128(nextFolded, _mm_set1_epi16(0xFF)));
        __m128i pairs = _mm_or_si128(equal(key, u'o' << 8 | u'n'), equal(key, u'w' << 8 | u'r'));
        pairs = _mm_or_si128(pairs, _mm_or_si128(equal(key, u'f' << 8 | u'r'), equal(key, u'e' << 8 | u'm')));
        pairs = _mm_or_si128(pairs, _mm_or_si128(equal(key, u'e' << 8 | u's'), equal(key, u'd' << 8 | u'e')));
        pairs = _mm_or_si128(pairs, equal(key, u'-' << 8 | u'-'));
        return _mm_or_si128(pairs, equal(folded, u'>'));
    };
    for (; p + 9 <= size; p += 8) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p - 1));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p + 1));
        const __m128i start = opening(_mm_or_si128(current, fold), _mm_or_si128(after, fold));
        if constexpr (singleSpaces) {
            const unsigned hits = unsigned(_mm_movemask_epi8(_mm_and_si128(start, _mm_cmpeq_epi16(before, space))));
            for (unsigned bits = hits; bits != 0; bits &= bits - 1) {
                visit(p + std::countr_zero(bits) / 2);
                bits &= bits - 1;  // each character has two bits
            }
            continue;
        }
        const __m128i asciiSpaceBefore =
            _mm_or_si128(_mm_cmpeq_epi16(before, space),
                         _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(before, tab), four), zero));
        if (!irregularSpace) {
            // U+0009-000D, U+00A0, a space after white space, and beyond
            // Latin-1 the rest of isEcmaWhitespace.
            __m128i irregular = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(current, tab), four), zero),
                             _mm_cmpeq_epi16(current, noBreakSpace)),
                _mm_and_si128(_mm_cmpeq_epi16(current, space), asciiSpaceBefore));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(current, lastLatin1), zero)) != 0xFFFF) {
                irregular = _mm_or_si128(irregular, beyondLatin1White(current));
            }
            irregularSpace = _mm_movemask_epi8(irregular) != 0;
        }
        if (_mm_movemask_epi8(start) == 0)
            continue;
        __m128i whiteBefore = _mm_or_si128(asciiSpaceBefore, _mm_cmpeq_epi16(before, noBreakSpace));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(before, lastLatin1), zero)) != 0xFFFF)
            whiteBefore = _mm_or_si128(whiteBefore, beyondLatin1White(before));
        for (unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(start, whiteBefore))); bits != 0;
             bits &= bits - 1) {
            visit(p + std::countr_zero(bits) / 2);
            bits &= bits - 1;  // each character has two bits
        }
    }
#endif
    for (; p < size; ++p) {
        if constexpr (singleSpaces) {
            if (s[p - 1] == u' ' && mayStartMarker(s[p]))
                visit(p);
            continue;
        }
        const bool white = isEcmaWhitespace(s[p]);
        if (white && (s[p] != u' ' || isEcmaWhitespace(s[p - 1])))
            irregularSpace = true;
        if (mayStartMarker(s[p]) && isEcmaWhitespace(s[p - 1]))
            visit(p);
    }
    return irregularSpace;
}

qsizetype skipHyphens(QStringView text, qsizetype at)
{
    while (at < text.size() && text[at] == u'-')
        ++at;
    return at;
}

// Start of the white space run that ends right before `at`.
qsizetype whitespaceRunStart(QStringView text, qsizetype at)
{
    while (at > 0 && isEcmaWhitespace(text[at - 1].unicode()))
        --at;
    return at;
}

constexpr QLatin1StringView english("On ");
constexpr QLatin1StringView englishTail("wrote:");  // after a space
constexpr QLatin1StringView portuguese("Em ");
constexpr QLatin1StringView portugueseTail("escreveu:");  // after a space
constexpr QLatin1StringView portugueseFrom("De:");
constexpr QLatin1StringView englishFrom("From:");
constexpr QLatin1StringView portugueseDivider("Mensagem original");
constexpr QLatin1StringView englishDivider("Original Message");

// A reply header: its lead, and the first " <tail>" that starts at least one
// character after the lead.
struct ReplyHeader {
    QLatin1StringView lead, tail;
    qsizetype at = -1;
    qsizetype tailAt = -1;  // index of the space before the tail

    void visit(QStringView text, qsizetype p)
    {
        if (at < 0) {
            if (AsciiText::startsWithIgnoringCase(text, p, lead))
                at = p;
        } else if (tailAt < 0 && p - 1 >= at + lead.size() + 1 && text[p - 1] == u' '
                   && AsciiText::startsWithIgnoringCase(text, p, tail)) {
            tailAt = p - 1;
        }
    }
    bool cutsWithin(qsizetype length) const
    {
        return at >= 0 && at + lead.size() <= length && tailAt >= 0 && tailAt + 1 + tail.size() <= length;
    }
};

// A forwarded header: the label, white space, then at least one character.
struct ForwardedHeader {
    QLatin1StringView label;
    qsizetype at = -1;

    void visit(QStringView text, qsizetype p)
    {
        const qsizetype after = p + label.size();
        if (at < 0 && AsciiText::startsWithIgnoringCase(text, p, label) && after < text.size()
            && isEcmaWhitespace(text[after].unicode()))
            at = p;
    }
    bool cutsWithin(qsizetype length) const { return at >= 0 && at + label.size() + 1 < length; }
};

// A divider: two or more hyphens, the words between optional white space,
// two or more hyphens.
struct Divider {
    QLatin1StringView words;
    qsizetype at = -1;
    qsizetype end = -1;  // after the second closing hyphen

    void visit(QStringView text, qsizetype p)
    {
        if (at >= 0)
            return;
        qsizetype next = skipEcmaWhitespace(text, skipHyphens(text, p));
        if (!AsciiText::startsWithIgnoringCase(text, next, words))
            return;
        next = skipEcmaWhitespace(text, next + words.size());
        if (skipHyphens(text, next) - next < 2)
            return;
        at = p;
        end = next + 2;
    }
    bool cutsWithin(qsizetype length) const { return at >= 0 && end <= length; }
};

} // namespace

QString withoutQuotedHistory(const QString &text, WhiteSpaceForm form)
{
    const QStringView view(text);
    ReplyHeader onWrote{english, englishTail};
    ReplyHeader emEscreveu{portuguese, portugueseTail};
    ForwardedHeader de{portugueseFrom};
    ForwardedHeader from{englishFrom};
    Divider mensagemOriginal{portugueseDivider};
    Divider originalMessage{englishDivider};
    qsizetype quoteBefore = -1;  // the first white space character followed by ">"

    const auto visit = [&](qsizetype p) {
        // Most candidates are ordinary words ("de", "of", "e"): the second
        // letter rules them out before any marker is compared.
        const char16_t second = p + 1 < view.size() ? char16_t(view[p + 1].unicode() | 0x20) : 0;
        switch (view[p].unicode() | 0x20) {
        case u'o':  // "On "
            if (second == u'n')
                onWrote.visit(view, p);
            break;
        case u'w':  // " wrote:"
            if (second == u'r')
                onWrote.visit(view, p);
            break;
        case u'e':  // "Em ", " escreveu:"
            if (second == u'm' || second == u's')
                emEscreveu.visit(view, p);
            break;
        case u'd':  // "De:"
            if (second == u'e')
                de.visit(view, p);
            break;
        case u'f':  // "From:"
            if (second == u'r')
                from.visit(view, p);
            break;
        case u'-':
            if (view[p] == u'-' && p + 1 < view.size() && view[p + 1] == u'-') {
                mensagemOriginal.visit(view, p);
                originalMessage.visit(view, p);
            }
            break;
        case u'>':
            if (view[p] == u'>' && quoteBefore < 0)
                quoteBefore = p - 1;
            break;
        }
    };
    const bool irregularSpace = form == WhiteSpaceForm::SingleSpaces ? forEachMarkerCandidate<true>(view, visit)
                                                                           : forEachMarkerCandidate<false>(view, visit);

    // The markers in their order, each on the text as cut by those before it.
    qsizetype length = view.size();
    const auto cut = [&](const auto &marker) {
        if (marker.cutsWithin(length))
            length = whitespaceRunStart(view, marker.at);
    };
    cut(onWrote);
    cut(emEscreveu);
    cut(de);
    cut(from);
    cut(mensagemOriginal);
    cut(originalMessage);

    if (quoteBefore >= 0 && quoteBefore + 1 < length)
        length = quoteBefore;
    const qsizetype contentStart = skipEcmaWhitespace(view.first(length), 0);
    if (contentStart < length && view[contentStart] == u'>')
        return QString();
    // Text whose white space is all single spaces (readable text from the
    // MIME code is) needs collapsing only at its ends, if at all.
    const QStringView kept = view.first(length);
    if (!irregularSpace
        && (kept.isEmpty() || (!isTrimmedWhitespace(kept.front().unicode()) && !isTrimmedWhitespace(kept.back().unicode()))))
        return length == text.size() ? text : text.first(length);
    return collapseEcmaWhitespace(length == text.size() ? text : text.first(length));
}
