#pragma once

// The text content of the body of an HTML document that the full HTML5 tree
// builder would lay out in source order, found in one pass over the tags.
//
// Most mail HTML is such a document: text in paragraphs, divs, spans, links
// and table cells, with a head, styles and the common character references.
// Building the whole tree for it (gumbo) costs many times more than reading
// it. Where the tree builder would move text (text directly inside a table is
// placed before it), read markup differently (foreign content, raw-text
// elements that show their text, scripts with comment-like content), drop or
// add text, or where a character reference needs the full entity table, the
// answer is nullopt and the caller parses the document in full.

#include <QString>
#include <QStringView>

#include <optional>

// The concatenated text of the body without the content of head, style,
// script and title (white space as written, not collapsed); nullopt when the
// document needs the full parse.
std::optional<QString> textOfSimpleHtml(QStringView html);
