#include "text/ecma_whitespace.h"

#include <algorithm>

namespace {

// Every interior whitespace run becomes one space (or nothing before closing
// punctuation when `dropBeforePunctuation`); the ends are trimmed. Text that
// is already in that form is handed back shared, without a copy: stored
// bodies are collapsed again at every start.
QString collapse(const QString &text, bool dropBeforePunctuation)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedWhitespace(s[begin]))
        ++begin;
    while (end > begin && isTrimmedWhitespace(s[end - 1]))
        --end;

    // The first place that changes. The ends are not whitespace, so every
    // run here has a next character.
    qsizetype firstChange = begin;
    for (; firstChange < end; ++firstChange) {
        const char16_t c = s[firstChange];
        if (c > 0x20 && c < 0xA0)
            continue;  // printable ASCII and C1 controls: never whitespace
        if (c == u' ') {
            const char16_t next = s[firstChange + 1];
            if (!isEcmaWhitespace(next) && !(dropBeforePunctuation && isClosingPunctuation(next)))
                continue;
            break;
        }
        if (isEcmaWhitespace(c))
            break;
    }
    if (firstChange == end)
        return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);

    QString out(end - begin, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    qsizetype n = firstChange - begin;
    std::copy(s + begin, s + firstChange, d);
    for (qsizetype i = firstChange; i < end;) {
        if (!isEcmaWhitespace(s[i])) {
            d[n++] = s[i++];
            continue;
        }
        while (isEcmaWhitespace(s[i]))
            ++i;  // stops inside the trimmed range: its last character is not whitespace
        if (!(dropBeforePunctuation && isClosingPunctuation(s[i])))
            d[n++] = u' ';
    }
    out.truncate(n);
    return out;
}

} // namespace

QString trimWhitespace(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedWhitespace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimmedWhitespace(text.at(end - 1).unicode()))
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

QString collapseEcmaWhitespace(const QString &text)
{
    return collapse(text, false);
}

QString collapseWhitespaceBeforePunctuation(const QString &text)
{
    return collapse(text, true);
}
