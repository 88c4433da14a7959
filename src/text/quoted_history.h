#pragma once

// Removing replied-to and forwarded history from a message's readable text,
// in one pass over the text.
//
// In turn, each of these markers cuts the text from the white space before
// it to the end, when it follows white space and the text (as cut by the
// markers before it) still holds the rest of its shape; letters compare in
// any ASCII case and "." stands for any character, line ends included:
//   `\s+On .+ wrote:.*$`, `\s+Em .+ escreveu:.*$`, `\s+De:\s.+$`,
//   `\s+From:\s.+$`, `\s+-{2,}\s*Mensagem original\s*-{2,}.*$`,
//   `\s+-{2,}\s*Original Message\s*-{2,}.*$`.
// Then the text is cut before the first white space character followed by
// ">" (every piece from there on is a quotation), and is nothing at all when
// it starts with ">" after its leading white space. Last, every white space
// run becomes one space and the ends are trimmed (collapseEcmaWhitespace).
// White space is ECMAScript's \s (isEcmaWhitespace).

#include "text/ecma_whitespace.h"

#include <QString>

QString withoutQuotedHistory(const QString &text, WhiteSpaceForm form = WhiteSpaceForm::Any);
