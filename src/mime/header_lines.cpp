#include "mime/header_lines.h"

#include "text/octet_text.h"

namespace {

bool asciiCaseInsensitiveEqual(char16_t a, char16_t b)
{
    if (a == b)
        return true;
    const auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
    return a < 0x80 && b < 0x80 && lower(a) == lower(b);
}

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
        if (!asciiCaseInsensitiveEqual(text[lineStart + i].unicode(), name[i].unicode()))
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

} // namespace

// The vectorised single-character search per terminator kind; the found
// positions are kept, as searches only move forward.
qsizetype HeaderLineFinder::nextTerminatorFrom(qsizetype from)
{
    static constexpr char16_t terminators[4] = {u'\n', u'\r', 0x2028, 0x2029};
    qsizetype best = text_.size();
    for (int k = 0; k < 4; ++k) {
        if (nextTerminator_[k] < from) {
            const qsizetype found = text_.indexOf(QChar(terminators[k]), from);
            nextTerminator_[k] = found < 0 ? text_.size() : found;
        }
        best = std::min(best, nextTerminator_[k]);
    }
    return best;
}

std::optional<HeaderLineMatch> HeaderLineFinder::find(qsizetype from, std::initializer_list<QStringView> names)
{
    qsizetype lineStart = from;
    if (lineStart > 0 && !OctetText::isLineTerminator(text_[lineStart - 1].unicode()))
        lineStart = nextTerminatorFrom(lineStart) + 1;
    while (lineStart < text_.size()) {
        qsizetype index = 0;
        for (const QStringView name : names) {
            if (std::optional<HeaderLineMatch> match = headerAt(text_, lineStart, name, index))
                return match;
            ++index;
        }
        lineStart = nextTerminatorFrom(lineStart) + 1;
    }
    return std::nullopt;
}
