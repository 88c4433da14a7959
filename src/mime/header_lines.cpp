#include "mime/header_lines.h"

#include "text/ascii_text.h"
#include "text/octet_text.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

qsizetype lineEndFrom(QStringView text, qsizetype at)
{
    while (at < text.size() && !OctetText::isLineTerminator(text[at].unicode()))
        ++at;
    return at;
}

std::optional<HeaderLineMatch> headerAt(QStringView text, qsizetype lineStart, QStringView name, qsizetype nameIndex)
{
    const qsizetype size = text.size();
    if (lineStart + name.size() >= size)
        return std::nullopt;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!AsciiText::equalsIgnoringCase(text[lineStart + i].unicode(), name[i].unicode()))
            return std::nullopt;
    }
    qsizetype at = lineStart + name.size();
    if (text[at] != u':')
        return std::nullopt;
    ++at;
    while (at < size && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    const qsizetype valueStart = at;
    qsizetype end = lineEndFrom(text, at);
    // Continuation: "\n", a space or tab, and at least one more character.
    while (end + 2 < size && text[end] == u'\n' && (text[end + 1] == u' ' || text[end + 1] == u'\t')
           && !OctetText::isLineTerminator(text[end + 2].unicode()))
        end = lineEndFrom(text, end + 2);
    return HeaderLineMatch{nameIndex, lineStart, valueStart, end};
}

// A line start at `at` (after a line terminator) whose first character,
// folded with | 0x20, is one of `folded`: a superset of the line starts
// where one of the names can match.
struct LineStartFilter {
    char16_t folded[4] = {};
    int count = 0;
    bool acceptsAll = false;

    explicit LineStartFilter(std::initializer_list<QStringView> names)
    {
        for (const QStringView name : names) {
            if (name.isEmpty() || count == 4) {
                acceptsAll = true;
                return;
            }
            const char16_t first = name[0].unicode() | 0x20;
            if (std::find(folded, folded + count, first) == folded + count)
                folded[count++] = first;
        }
    }

    bool accepts(char16_t c) const
    {
        return acceptsAll || std::find(folded, folded + count, char16_t(c | 0x20)) != folded + count;
    }
};

// The first p in [from, size) with a line terminator at p - 1 and an accepted
// first character at p; `size` when there is none. `from` must be at least 1.
qsizetype nextCandidateLineStart(QStringView text, qsizetype from, const LineStartFilter &filter)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype p = from;
#if defined(__SSE2__)
    if (!filter.acceptsAll) {
        const __m128i lf = _mm_set1_epi16(u'\n'), cr = _mm_set1_epi16(u'\r');
        const __m128i ls = _mm_set1_epi16(static_cast<short>(0x2028)), ps = _mm_set1_epi16(static_cast<short>(0x2029));
        const __m128i belowShiftOut = _mm_set1_epi16(0x0E), separatorPair = _mm_set1_epi16(short(0xFFFE));
        const __m128i fold = _mm_set1_epi16(0x20);
        __m128i letters[4];
        for (int k = 0; k < 4; ++k)
            letters[k] = _mm_set1_epi16(static_cast<short>(filter.folded[k < filter.count ? k : 0]));
        for (; p + 8 <= size; p += 8) {
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p - 1));
            // First a cheaper superset: units below U+000E or from U+8000 on
            // (signed), and U+2028-2029; the exact test only where one is.
            const __m128i maybe = _mm_or_si128(_mm_cmplt_epi16(before, belowShiftOut),
                                               _mm_cmpeq_epi16(_mm_and_si128(before, separatorPair), ls));
            if (_mm_movemask_epi8(maybe) == 0)
                continue;
            const __m128i terminator
                = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(before, lf), _mm_cmpeq_epi16(before, cr)),
                               _mm_or_si128(_mm_cmpeq_epi16(before, ls), _mm_cmpeq_epi16(before, ps)));
            const __m128i first = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p)), fold);
            const __m128i letter
                = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(first, letters[0]), _mm_cmpeq_epi16(first, letters[1])),
                               _mm_or_si128(_mm_cmpeq_epi16(first, letters[2]), _mm_cmpeq_epi16(first, letters[3])));
            const int hits = _mm_movemask_epi8(_mm_and_si128(terminator, letter));
            if (hits != 0)
                return p + std::countr_zero(unsigned(hits)) / 2;
        }
    }
#endif
    for (; p < size; ++p) {
        if (OctetText::isLineTerminator(s[p - 1]) && filter.accepts(s[p]))
            return p;
    }
    return size;
}

// The first of `names` whose header line starts at `lineStart`.
std::optional<HeaderLineMatch> headerAtWithAnyName(QStringView text, qsizetype lineStart,
                                                   std::initializer_list<QStringView> names)
{
    qsizetype index = 0;
    for (const QStringView name : names) {
        if (std::optional<HeaderLineMatch> match = headerAt(text, lineStart, name, index))
            return match;
        ++index;
    }
    return std::nullopt;
}

} // namespace

std::optional<HeaderLineMatch> HeaderLineFinder::find(qsizetype from, std::initializer_list<QStringView> names) const
{
    const qsizetype size = text_.size();
    if (from >= size)
        return std::nullopt;
    // `from` itself is a line start only at 0 or right after a terminator.
    if (from == 0 || OctetText::isLineTerminator(text_[from - 1].unicode())) {
        if (std::optional<HeaderLineMatch> match = headerAtWithAnyName(text_, from, names))
            return match;
    }
    const LineStartFilter filter(names);
    for (qsizetype lineStart = nextCandidateLineStart(text_, from + 1, filter); lineStart < size;
         lineStart = nextCandidateLineStart(text_, lineStart + 1, filter)) {
        if (std::optional<HeaderLineMatch> match = headerAtWithAnyName(text_, lineStart, names))
            return match;
    }
    return std::nullopt;
}

HeaderLineIndex::HeaderLineIndex(QStringView text, char16_t firstLetter)
    : text_(text), folded_(char16_t(firstLetter | 0x20))
{
    const LineStartFilter filter({QStringView(&firstLetter, 1)});
    const qsizetype size = text.size();
    for (qsizetype lineStart = nextCandidateLineStart(text, 1, filter); lineStart < size;
         lineStart = nextCandidateLineStart(text, lineStart + 1, filter))
        lineStarts_.push_back(lineStart);
}

HeaderLineIndex::HeaderLineIndex(QStringView text, const HeaderLineIndex &enclosing, qsizetype offset)
    : text_(text), folded_(enclosing.folded_)
{
    // A line start inside the slice has the same character before it and at
    // it as in the enclosing text; the slice's own start is never listed.
    const auto first = std::upper_bound(enclosing.lineStarts_.begin(), enclosing.lineStarts_.end(), offset);
    const auto last = std::lower_bound(first, enclosing.lineStarts_.end(), offset + text.size());
    lineStarts_.reserve(last - first);
    for (auto it = first; it != last; ++it)
        lineStarts_.push_back(*it - offset);
}

bool HeaderLineIndex::covers(std::initializer_list<QStringView> names) const
{
    return std::all_of(names.begin(), names.end(), [this](QStringView name) {
        return !name.isEmpty() && name[0].unicode() < 0x80 && char16_t(name[0].unicode() | 0x20) == folded_;
    });
}

std::optional<HeaderLineMatch> HeaderLineIndex::find(qsizetype from, std::initializer_list<QStringView> names) const
{
    if (from >= text_.size())
        return std::nullopt;
    if (from == 0 || OctetText::isLineTerminator(text_[from - 1].unicode())) {
        if (std::optional<HeaderLineMatch> match = headerAtWithAnyName(text_, from, names))
            return match;
    }
    for (auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), from); it != lineStarts_.end(); ++it) {
        if (std::optional<HeaderLineMatch> match = headerAtWithAnyName(text_, *it, names))
            return match;
    }
    return std::nullopt;
}
