/*
 * Searches text for header names followed by a colon and a value's start. It goes from colon to
 * colon, checking the name that ends there, then the value after white space. Found mentions
 * become bits, and the scan stops once all are set.
 */
#include "text/header_mention.h"

#include "text/ascii_text.h"
#include "text/ecma_whitespace.h"

namespace {

bool foldsTo(char16_t c, char16_t asciiWord)
{
    if (AsciiText::equalsIgnoringCase(c, asciiWord))
        return true;
    const char16_t lower = AsciiText::toLower(asciiWord);
    return (lower == u's' && c == 0x017F) || (lower == u'k' && c == 0x212A);
}

bool holdsWordAt(QStringView text, qsizetype at, QLatin1StringView word)
{
    if (at < 0 || text.size() - at < word.size())
        return false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        if (!foldsTo(text[at + k].unicode(), char16_t(uchar(word[k].toLatin1()))))
            return false;
    }
    return true;
}

} // namespace

bool containsHeaderMention(QStringView text, QLatin1StringView name, QLatin1StringView valueStart)
{
    return headerMentionsIn(text, {{name, valueStart}}) != 0;
}

unsigned headerMentionsIn(QStringView text, std::initializer_list<HeaderMention> mentions)
{
    // Two mentions give 3, none gives 0 and skips the loop; shifting by 32 would be undefined.
    const unsigned all = mentions.size() >= 32 ? ~0u : (1u << mentions.size()) - 1;
    unsigned found = 0;
    for (qsizetype colon = text.indexOf(u':'); colon >= 0 && found != all; colon = text.indexOf(u':', colon + 1)) {
        qsizetype value = -1;
        unsigned bit = 1;
        for (const HeaderMention &mention : mentions) {
            // A name longer than the text before the colon gives a negative start, which
            // holdsWordAt rejects.
            if (!(found & bit) && holdsWordAt(text, colon - mention.name.size(), mention.name)) {
                // Computed at most once per colon, after a first name matches.
                if (value < 0)
                    value = skipEcmaWhitespace(text, colon + 1);
                if (holdsWordAt(text, value, mention.valueStart))
                    found |= bit;
            }
            bit <<= 1;
        }
    }
    return found;
}
