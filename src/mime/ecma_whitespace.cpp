/*
 * Trims white space and collapses its runs to single spaces. Both collapsing functions share one
 * pass that differs only in whether a run before closing punctuation is dropped, and its result
 * goes through the trimming function last.
 */
#include "mime/ecma_whitespace.h"

namespace {

bool isClosingPunctuation(char16_t c)
{
    return c == u',' || c == u'.' || c == u';' || c == u':' || c == u'!' || c == u'?';
}

QString collapse(const QString &text, bool dropBeforePunctuation)
{
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    QString out;
    out.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        if (!isEcmaWhitespace(chars[i])) {
            out.append(QChar(chars[i]));
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && isEcmaWhitespace(chars[end]))
            ++end;
        const bool leading = out.isEmpty();
        const bool trailing = end == size;
        // Testing trailing first keeps chars[end] from being read at size. With the flag set, "a
        // , b" becomes "a, b".
        const bool beforePunctuation = dropBeforePunctuation && !trailing && isClosingPunctuation(chars[end]);
        if (!leading && !trailing && !beforePunctuation)
            out.append(QLatin1Char(' '));
        i = end;
    }
    // Runs at either end are already gone; this removes edge characters that only
    // isTrimmedWhitespace accepts.
    return trimWhitespace(out);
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
    // For all-blank text begin meets end, giving an empty result.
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
