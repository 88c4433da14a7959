#pragma once

// A single-pass, linear-time split of HTML into text and tags that follows the
// HTML5 tokenizer closely enough (quoted attribute values, comments, raw-text
// elements such as script, style and textarea) to reason about markup before
// a full parse: how deep elements nest, and a plain-text fallback.
// It builds no tree and applies none of the tree-construction rules.

#include <QString>
#include <QStringView>

struct HtmlToken {
    enum class Kind {
        text,      // character data (raw-text element content included)
        startTag,  // <name ...>
        endTag,    // </name ...>
        other,     // comment, doctype, processing instruction, bogus comment
    };
    Kind kind = Kind::text;
    qsizetype begin = 0;  // range in the scanned text
    qsizetype end = 0;
    QString name;         // lower-case tag name (tags only)
};

class HtmlTagScanner {
public:
    explicit HtmlTagScanner(QStringView html) : html_(html) {}

    // The next token; false at the end of the text. A tag or comment that the
    // text ends inside of is reported as `other` up to the end.
    bool next(HtmlToken &token);

private:
    bool scanTag(HtmlToken &token, qsizetype nameBegin, HtmlToken::Kind kind);
    void startRawText(const QString &name);

    QStringView html_;
    qsizetype pos_ = 0;
    QString rawTextEndName_;  // set while inside script, style, textarea, ...
    bool plaintext_ = false;  // after <plaintext> everything is text
};
