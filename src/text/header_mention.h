#pragma once

// Finding "Name: value" anywhere in a text, the way a caseless pattern such
// as `Content-Type:\s*image/` finds it: the name may stand anywhere (not only
// at a line start), any run of ECMAScript white space (line breaks included)
// may follow the colon, and letters compare caselessly. A plain scan instead
// of the pattern: it visits the colons of the text only, which PCRE2 cannot
// do for a pattern that starts with a letter of either case.

#include <QLatin1StringView>
#include <QStringView>

#include <initializer_list>

// A header name and the start of a value, both ASCII. Letters compare by
// Unicode simple case folding, as a caseless Unicode pattern does: besides
// the other ASCII case, "s" also matches U+017F LATIN SMALL LETTER LONG S and
// "k" also matches U+212A KELVIN SIGN, the two non-ASCII characters that fold
// onto ASCII letters.
struct HeaderMention {
    QLatin1StringView name;
    QLatin1StringView valueStart;
};

// Whether `text` holds the name, a colon, optional white space and then the
// start of the value.
bool containsHeaderMention(QStringView text, QLatin1StringView name, QLatin1StringView valueStart);

// The same for several mentions in one pass over the text: bit k of the
// answer is set when the text holds mentions[k] (at most 32 of them).
unsigned headerMentionsIn(QStringView text, std::initializer_list<HeaderMention> mentions);
