#include "mime/simple_html_text.h"

#include "mime/html_character_references.h"
#include "mime/html_tag_scanner.h"
#include "text/ascii_text.h"

#include <QChar>

#include <vector>

namespace {

// White space as the HTML tokenizer and tree builder see it.
bool isHtmlSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The value of a decimal digit, or with `hex` of a hexadecimal one; -1 else.
int digitValue(char16_t c, bool hex)
{
    return hex ? AsciiText::hexValue(c) : (isAsciiDigit(c) ? c - u'0' : -1);
}

// Code points a numeric reference stands for as written: no control
// characters, C1 codes (read as windows-1252), surrogates or noncharacters,
// which the parser replaces or reports.
bool isPlainCodePoint(char32_t value)
{
    if (value == u'\t' || value == u'\n')
        return true;
    if (value < 0x20 || (value >= 0x7F && value < 0xA0))
        return false;
    if (value >= 0xD800 && value <= 0xDFFF)
        return false;
    if (value >= 0xFDD0 && value <= 0xFDEF)
        return false;
    return value <= 0x10FFFF && (value & 0xFFFE) != 0xFFFE;
}

void appendCodePoint(QString &out, char32_t value)
{
    if (value < 0x10000) {
        out.append(QChar(char16_t(value)));
    } else {
        out.append(QChar(QChar::highSurrogate(value)));
        out.append(QChar(QChar::lowSurrogate(value)));
    }
}

// Appends a run of character data with its character references decoded;
// false when a reference needs more than the common names and plain numbers.
bool appendCharacterData(QString &out, QStringView text)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            out.append(text.sliced(i));
            return true;
        }
        out.append(text.sliced(i, amp - i));
        i = amp + 1;
        const char16_t next = i < size ? text[i].unicode() : u' ';
        if (next == u'#') {
            qsizetype at = i + 1;
            const bool hex = at < size && (text[at] == u'x' || text[at] == u'X');
            if (hex)
                ++at;
            const qsizetype digits = at;
            char32_t value = 0;
            while (at < size && at - digits < 7 && digitValue(text[at].unicode(), hex) >= 0)
                value = value * (hex ? 16 : 10) + char32_t(digitValue(text[at++].unicode(), hex));
            if (at == digits || at >= size || text[at] != u';' || !isPlainCodePoint(value))
                return false;
            appendCodePoint(out, value);
            i = at + 1;
            continue;
        }
        if (isAsciiLetter(next)) {
            qsizetype at = i;
            while (at < size && (isAsciiLetter(text[at].unicode()) || isAsciiDigit(text[at].unicode())))
                ++at;
            const char32_t value = (at < size && text[at] == u';') ? commonNamedCharacter(text.sliced(i, at - i)) : 0;
            if (value == 0)
                return false;
            appendCodePoint(out, value);
            i = at + 1;
            continue;
        }
        // Before anything else (white space, "<", a digit, punctuation) an
        // ampersand is itself.
        out.append(u'&');
    }
    return true;
}

// Whether the parser would change the input before reading it: NUL is
// dropped, control characters and noncharacters become U+FFFD, and a lone
// surrogate cannot be encoded for it (a byte order mark is also left to it).
bool needsInputRepair(QStringView html)
{
    const qsizetype size = html.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = html[i].unicode();
        if (c >= 0xA0 && c < 0xD800)
            continue;
        if (c < 0x20) {
            if (c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r')
                continue;
            return true;
        }
        if (c < 0x7F)
            continue;
        if (c < 0xA0 || c == 0xFEFF || (c >= 0xFDD0 && c <= 0xFDEF) || c >= 0xFFFE)
            return true;
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(html[i + 1].unicode())) {
            const char32_t cp = QChar::surrogateToUcs4(c, html[i + 1].unicode());
            if ((cp & 0xFFFE) == 0xFFFE)
                return true;
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c))
            return true;
    }
    return false;
}

template <size_t N>
bool isOneOf(const QString &name, const char *const (&names)[N])
{
    for (const char *candidate : names) {
        if (name == QLatin1StringView(candidate))
            return true;
    }
    return false;
}

// Elements whose text the tree builder places, reads or adds in ways this
// pass does not follow.
bool needsFullParse(const QString &name)
{
    static const char *const names[] = {"svg",     "math",     "textarea", "xmp",      "iframe",
                                        "noembed", "noframes", "plaintext", "select",  "frameset",
                                        "isindex", "noscript", "template"};
    return isOneOf(name, names);
}

// Elements read as text up to their end tag whose text is never shown.
bool hidesItsText(const QString &name)
{
    return name == u"title" || name == u"style" || name == u"script";
}

bool isTableSection(const QString &name)
{
    static const char *const names[] = {"tr", "tbody", "thead", "tfoot", "colgroup", "col"};
    return isOneOf(name, names);
}

bool isCell(const QString &name)
{
    return name == u"td" || name == u"th";
}

// Where text goes inside an open table: directly in the table (or a row or
// section), where the tree builder moves it before the table; or in a cell
// or caption, where it stays.
enum class TablePlace { table, cell, caption };

class SimpleHtmlReader {
public:
    explicit SimpleHtmlReader(QStringView html) : html_(html) { text_.reserve(html.size() / 2); }

    std::optional<QString> read()
    {
        HtmlTagScanner scanner(html_);
        HtmlToken token;
        while (scanner.next(token)) {
            bool ok = true;
            switch (token.kind) {
            case HtmlToken::Kind::text:
                ok = onText(html_.sliced(token.begin, token.end - token.begin));
                break;
            case HtmlToken::Kind::startTag:
                ok = onStartTag(token.name);
                break;
            case HtmlToken::Kind::endTag:
                ok = onEndTag(token.name);
                break;
            case HtmlToken::Kind::other:
                ok = onOther(html_.sliced(token.begin, token.end - token.begin));
                break;
            }
            if (!ok)
                return std::nullopt;
        }
        return std::move(text_);
    }

private:
    bool onText(QStringView data)
    {
        const bool hidden = hiddenText_;
        hiddenText_ = false;
        if (hidden) {
            // Script content with comment-like markup has its own end rules.
            return !(hiddenIsScript_ && data.contains(u"<!--"));
        }
        const qsizetype start = text_.size();
        if (!appendCharacterData(text_, data))
            return false;
        QStringView added = QStringView(text_).sliced(start);
        if (!inBody_) {
            // White space before the body belongs to the head; other text
            // opens the body.
            qsizetype first = 0;
            while (first < added.size() && isHtmlSpace(added[first].unicode()))
                ++first;
            text_.remove(start, first);
            if (first == added.size())
                return true;
            inBody_ = true;
            added = QStringView(text_).sliced(start);
        }
        if (!tables_.empty() && tables_.back() == TablePlace::table) {
            for (const QChar c : added) {
                if (!isHtmlSpace(c.unicode()))
                    return false;
            }
        }
        if (dropLineFeed_) {
            dropLineFeed_ = false;
            if (added.startsWith(u"\r\n"))
                text_.remove(start, 2);
            else if (added.startsWith(u'\n') || added.startsWith(u'\r'))
                text_.remove(start, 1);
        }
        return true;
    }

    bool onStartTag(const QString &name)
    {
        dropLineFeed_ = false;
        if (needsFullParse(name))
            return false;
        if (hidesItsText(name)) {
            if (!tables_.empty() && tables_.back() == TablePlace::table && name == u"title")
                return false;
            hiddenText_ = true;
            hiddenIsScript_ = name == u"script";
            return true;
        }
        if (!inBody_) {
            static const char *const headTags[] = {"html", "head", "meta", "link", "base", "basefont", "bgsound"};
            if (isOneOf(name, headTags))
                return true;
            inBody_ = true;
            if (name == u"body")
                return true;
        }
        if (!tables_.empty()) {
            TablePlace &place = tables_.back();
            if (place == TablePlace::table) {
                if (isCell(name))
                    place = TablePlace::cell;
                else if (name == u"caption")
                    place = TablePlace::caption;
                else if (!isTableSection(name))
                    return false;  // would be moved before the table
                return true;
            }
            if (isCell(name) || isTableSection(name) || name == u"caption") {
                if (place == TablePlace::caption)
                    return false;
                // The open cell closes; a new cell or caption may open.
                place = isCell(name) ? TablePlace::cell : name == u"caption" ? TablePlace::caption : TablePlace::table;
                return true;
            }
            if (name == u"table" && place == TablePlace::caption)
                return false;
        }
        if (name == u"table")
            tables_.push_back(TablePlace::table);
        else if (name == u"pre" || name == u"listing")
            dropLineFeed_ = true;
        return true;
    }

    bool onEndTag(const QString &name)
    {
        dropLineFeed_ = false;
        hiddenText_ = false;
        if (!inBody_) {
            if (name == u"body" || name == u"html" || name == u"br")
                inBody_ = true;
            return true;
        }
        if (tables_.empty())
            return true;
        TablePlace &place = tables_.back();
        if (name == u"table") {
            tables_.pop_back();
            return true;
        }
        switch (place) {
        case TablePlace::table: {
            static const char *const ignored[] = {"tbody", "thead", "tfoot", "tr",   "td",  "th",
                                                  "caption", "col", "colgroup", "body", "html"};
            return isOneOf(name, ignored);
        }
        case TablePlace::cell:
            if (isCell(name) || name == u"tr" || name == u"tbody" || name == u"thead" || name == u"tfoot")
                place = TablePlace::table;
            return true;
        case TablePlace::caption:
            if (name == u"caption") {
                place = TablePlace::table;
                return true;
            }
            return !(isCell(name) || isTableSection(name));
        }
        return true;
    }

    bool onOther(QStringView markup)
    {
        dropLineFeed_ = false;
        hiddenText_ = false;
        // Markup cut off by the end of the text, and CDATA sections outside
        // foreign content, are read differently by the full tokenizer.
        return markup.endsWith(u'>') && !markup.startsWith(u"<![CDATA[");
    }

    QStringView html_;
    QString text_;
    bool inBody_ = false;
    bool dropLineFeed_ = false;   // after <pre> or <listing>: one line feed right after goes
    bool hiddenText_ = false;     // the next text is the content of title, style or script
    bool hiddenIsScript_ = false;
    std::vector<TablePlace> tables_;
};

} // namespace

std::optional<QString> textOfSimpleHtml(QStringView html)
{
    if (needsInputRepair(html))
        return std::nullopt;
    return SimpleHtmlReader(html).read();
}
