/*
 * Cuts HTML into consecutive tokens, one per call of next(). Each token begins where the previous
 * one ended, so the ranges cover the text without gaps and callers can cut pieces out by position.
 * next() decides from the characters after a '<' what begins there and hands tags to scanTag(),
 * which finds the closing '>'. A completed start tag may set a raw-text state through
 * startRawText(), and the following next() call reads that state before it looks for markup.
 */
#include "mime/html_tag_scanner.h"

#include "text/ascii_text.h"

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Narrower than QChar::isSpace(): a no-break space, for instance, stays part of a tag or attribute
// name.
bool isTagSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r';
}

// Elements whose content the tokenizer reads as text up to their end tag.
bool isRawTextElement(const QString &name)
{
    static const char *const names[] = {"script", "style", "textarea", "title", "xmp",
                                        "iframe", "noembed", "noframes"};
    for (const char *raw : names) {
        if (name == QLatin1String(raw))
            return true;
    }
    return false;
}

} // namespace

// Expects a lower-case name, as scanTag() builds it. A self-closing form such as "<script/>"
// switches to raw text too, since scanTag() merely skips the slash. Nothing resets `plaintext_`
// once it is set.
void HtmlTagScanner::startRawText(const QString &name)
{
    if (name == QLatin1String("plaintext"))
        plaintext_ = true;
    else if (isRawTextElement(name))
        rawTextEndName_ = name;
}

// `token.begin` must already point at the '<'; `nameBegin` lies after "<" or "</". The result is
// true even for a cut-off tag, which turns into `other`.
bool HtmlTagScanner::scanTag(HtmlToken &token, qsizetype nameBegin, HtmlToken::Kind kind)
{
    const qsizetype size = html_.size();
    qsizetype i = nameBegin;
    QString name;
    while (i < size && !isTagSpace(html_[i]) && html_[i] != u'/' && html_[i] != u'>') {
        name.append(QChar(AsciiText::toLower(html_[i].unicode())));
        ++i;
    }
    // Attributes: only quoting matters here, a '>' inside quotes ends nothing.
    while (i < size) {
        const QChar c = html_[i];
        if (c == u'>') {
            token = {kind, token.begin, i + 1, name};
            pos_ = i + 1;
            if (kind == HtmlToken::Kind::startTag)
                startRawText(name);
            return true;
        }
        if (isTagSpace(c) || c == u'/') {
            ++i;
            continue;
        }
        // Attribute name (a leading '=' belongs to the name).
        ++i;
        while (i < size && !isTagSpace(html_[i]) && html_[i] != u'/' && html_[i] != u'>' && html_[i] != u'=')
            ++i;
        while (i < size && isTagSpace(html_[i]))
            ++i;
        // An attribute without a value: `i` already stands on the next character that is no space,
        // which the outer loop examines afresh.
        if (i >= size || html_[i] != u'=')
            continue;
        ++i;
        while (i < size && isTagSpace(html_[i]))
            ++i;
        // In `<a title="x>y">` the quote opens at 9 and closes at 13, so scanning resumes at 14,
        // the real end of the tag. An unclosed quote swallows the rest of the text.
        if (i < size && (html_[i] == u'"' || html_[i] == u'\'')) {
            const qsizetype close = html_.indexOf(html_[i], i + 1);
            i = close < 0 ? size : close + 1;
        } else {
            // A '/' belongs to an unquoted value, as in href=a/b; only a space or '>' ends it.
            while (i < size && !isTagSpace(html_[i]) && html_[i] != u'>')
                ++i;
        }
    }
    // The text ended inside the tag: the tokenizer drops such a tag.
    token = {HtmlToken::Kind::other, token.begin, size, {}};
    pos_ = size;
    return true;
}

bool HtmlTagScanner::next(HtmlToken &token)
{
    const qsizetype size = html_.size();
    if (pos_ >= size)
        return false;
    token = {HtmlToken::Kind::text, pos_, pos_, {}};

    if (plaintext_) {
        token.end = pos_ = size;
        return true;
    }
    if (!rawTextEndName_.isEmpty()) {
        // Raw text runs to "</name" followed by a space, '/' or '>'.
        qsizetype search = pos_;
        while (true) {
            const qsizetype lt = html_.indexOf(u"</", search);
            if (lt < 0) {
                token.end = pos_ = size;
                rawTextEndName_.clear();
                return true;
            }
            const qsizetype after = lt + 2 + rawTextEndName_.size();
            // The character after the name is checked so that "</titles>" does not close a title.
            // A name that ends exactly with the text also matches; scanTag() then reports it as
            // `other`.
            if (after <= size
                && html_.mid(lt + 2, rawTextEndName_.size()).compare(rawTextEndName_, Qt::CaseInsensitive) == 0
                && (after == size || isTagSpace(html_[after]) || html_[after] == u'/' || html_[after] == u'>')) {
                rawTextEndName_.clear();
                // The content goes out first. The end name can be cleared already, because the
                // next call finds "</" and a letter at `pos_` and takes the ordinary end-tag path.
                // With no content, the end tag is returned at once instead of an empty text token.
                if (lt > pos_) {
                    token.end = pos_ = lt;
                    return true;
                }
                token.begin = lt;
                return scanTag(token, lt + 2, HtmlToken::Kind::endTag);
            }
            search = lt + 2;
        }
    }

    if (html_[pos_] != u'<' || pos_ + 1 >= size) {
        qsizetype lt = html_.indexOf(u'<', pos_ + 1);
        // A '<' that starts no markup stays text; look for the next one.
        token.end = pos_ = lt < 0 ? size : lt;
        return true;
    }
    const QChar c = html_[pos_ + 1];
    if (isAsciiLetter(c))
        return scanTag(token, pos_ + 1, HtmlToken::Kind::startTag);
    if (c == u'/' && pos_ + 2 < size && isAsciiLetter(html_[pos_ + 2]))
        return scanTag(token, pos_ + 2, HtmlToken::Kind::endTag);

    const auto otherUntil = [&](qsizetype end) {
        token.kind = HtmlToken::Kind::other;
        token.end = pos_ = end;
        return true;
    };
    const auto afterNext = [&](QStringView marker, qsizetype from) {
        const qsizetype at = html_.indexOf(marker, from);
        return at < 0 ? size : at + marker.size();
    };
    if (c == u'/')  // "</>" is dropped; "</" + other is a bogus comment
        return otherUntil(afterNext(u">", pos_ + 2));
    if (c == u'?')
        return otherUntil(afterNext(u">", pos_ + 2));
    if (c == u'!') {
        // "<!-->" and "<!--->" are complete comments. They are tested first because the search
        // below starts after "<!--" and would run past them into the following text.
        if (html_.mid(pos_, 4) == u"<!--") {
            const qsizetype body = pos_ + 4;
            if (html_.mid(body, 1) == u">")
                return otherUntil(body + 1);
            if (html_.mid(body, 2) == u"->")
                return otherUntil(body + 2);
            const qsizetype close = html_.indexOf(u"--", body);
            qsizetype end = size;
            // Advancing by one character lets the dashes overlap: in "<!--a--->" the first "--" is
            // followed by '-', and only the pair one further on is followed by '>'.
            for (qsizetype at = close; at >= 0; at = html_.indexOf(u"--", at + 1)) {
                if (html_.mid(at + 2, 1) == u">") {
                    end = at + 3;
                    break;
                }
                if (html_.mid(at + 2, 2) == u"!>") {
                    end = at + 4;
                    break;
                }
            }
            return otherUntil(end);
        }
        if (html_.mid(pos_, 9) == u"<![CDATA[")
            return otherUntil(afterNext(u"]]>", pos_ + 9));
        return otherUntil(afterNext(u">", pos_ + 2));
    }
    // "<" followed by anything else is text.
    const qsizetype lt = html_.indexOf(u'<', pos_ + 1);
    // Searching from `pos_ + 1` keeps the '<' in the text and guarantees progress: "a<3" yields
    // "a" and then "<3". One run of text may therefore arrive as several tokens.
    token.end = pos_ = lt < 0 ? size : lt;
    return true;
}
