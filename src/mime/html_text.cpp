// plainTextFromHtml: the text content of an HTML document, parsed with gumbo
// (an HTML5-conformant tree builder that also decodes character references),
// unless it is simple enough to be read in one pass (see simple_html_text.h).
//
// Mail HTML is hostile input, and the HTML5 tree-construction rules have
// quadratic corners: every start tag scans the stack of open elements, so a
// document of nothing but "<div>" takes time in the square of its length; and
// formatting elements left open are re-created (with their attributes) after
// every block that closes them. Three bounds keep the parse linear:
//  - limitHtmlNesting() drops, before parsing, start tags that would nest
//    elements deeper than kMaxNestingDepth or keep more than
//    kMaxOpenFormatting formatting elements open, together with their end
//    tags (an empty comment takes each one's place). Only elements whose
//    tags never decide what counts as text are dropped, and text content
//    ignores structure, so the text is unchanged.
//  - gumbo allocates from an arena with a budget proportional to the input;
//    past it the parse is abandoned and the arena freed in one sweep (which
//    also avoids gumbo's recursive tree destruction on deep trees).
//  - An abandoned parse falls back to plainTextFromHtmlTokens(), a linear
//    tag stripper.
#include "mime/readable_text.h"

#include "text/ecma_whitespace.h"
#include "mime/html_character_references.h"
#include "mime/html_tag_scanner.h"
#include "mime/simple_html_text.h"

#include <QHash>

#include <gumbo.h>

#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kMaxNestingDepth = 256;
constexpr int kMaxOpenFormatting = 8;

// ---- Nesting limit -------------------------------------------------------

enum class TagRole {
    noNesting,   // void elements and elements closed implicitly by their siblings
    formatting,  // elements the parser re-opens after a block closes them
    droppable,   // containers whose tags do not affect which text the body holds
    kept,        // elements the parse depends on (tables, hidden content, raw text, ...)
};

TagRole tagRole(const QString &name)
{
    static const QHash<QString, TagRole> roles = [] {
        QHash<QString, TagRole> map;
        for (const char *name : {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                                 "image", "img", "input", "keygen", "link", "meta", "param", "source", "track",
                                 "wbr", "p", "li", "dd", "dt", "option", "optgroup", "rb", "rp", "rt", "rtc",
                                 "tr", "td", "th", "tbody", "thead", "tfoot", "colgroup", "caption", "html",
                                 "head", "body"})
            map.insert(QLatin1String(name), TagRole::noNesting);
        for (const char *name : {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike",
                                 "strong", "tt", "u"})
            map.insert(QLatin1String(name), TagRole::formatting);
        for (const char *name : {"style", "script", "title", "noscript", "template", "svg", "math", "textarea",
                                 "xmp", "iframe", "noembed", "noframes", "plaintext", "table", "select",
                                 "form", "frameset", "button", "foreignobject", "desc", "annotation-xml"})
            map.insert(QLatin1String(name), TagRole::kept);
        return map;
    }();
    return roles.value(name, TagRole::droppable);
}

// The HTML with the tags removed that would exceed the nesting bounds; the
// HTML itself (shared, not copied) when nothing needs to go.
QString limitHtmlNesting(const QString &html)
{
    struct OpenCounts {
        int kept = 0;
        int dropped = 0;
    };
    QHash<QString, OpenCounts> open;
    int depth = 0;
    int openFormatting = 0;
    int openNoscript = 0;
    std::vector<std::pair<qsizetype, qsizetype>> removed;

    HtmlTagScanner scanner(html);
    HtmlToken token;
    while (scanner.next(token)) {
        if (token.kind == HtmlToken::Kind::startTag) {
            const TagRole role = tagRole(token.name);
            if (role == TagRole::noNesting)
                continue;
            OpenCounts &counts = open[token.name];
            // Hidden content inside hidden content stays hidden without the inner tag.
            const bool nestedNoscript = token.name == QLatin1String("noscript") && openNoscript > 0;
            const bool tooDeep = depth >= kMaxNestingDepth && role != TagRole::kept;
            const bool tooManyFormatting = role == TagRole::formatting && openFormatting >= kMaxOpenFormatting;
            if (tooDeep || tooManyFormatting || nestedNoscript) {
                ++counts.dropped;
                removed.emplace_back(token.begin, token.end);
                continue;
            }
            ++counts.kept;
            ++depth;
            openFormatting += role == TagRole::formatting ? 1 : 0;
            openNoscript += token.name == QLatin1String("noscript") ? 1 : 0;
        } else if (token.kind == HtmlToken::Kind::endTag) {
            auto it = open.find(token.name);
            if (it == open.end())
                continue;
            // Dropped tags were the innermost ones, so they close first.
            if (it->dropped > 0) {
                --it->dropped;
                removed.emplace_back(token.begin, token.end);
            } else if (it->kept > 0) {
                --it->kept;
                --depth;
                openFormatting -= tagRole(token.name) == TagRole::formatting ? 1 : 0;
                openNoscript -= token.name == QLatin1String("noscript") ? 1 : 0;
            }
        }
    }
    if (removed.empty())
        return html;
    QString limited;
    limited.reserve(html.size());
    qsizetype copied = 0;
    for (const auto &[begin, end] : removed) {
        limited.append(QStringView(html).mid(copied, begin - copied));
        // An empty comment stands in for the tag: with nothing there, a "<"
        // written as text just before it would open a tag with the text
        // after it ("<<b>c>" would lose "<c>").
        limited.append(u"<!---->");
        copied = end;
    }
    limited.append(QStringView(html).mid(copied));
    return limited;
}

// ---- Bounded parse --------------------------------------------------------

struct alignas(16) ArenaBlock {
    ArenaBlock *previous;
    ArenaBlock *next;
    size_t size;
};

struct GumboArena {
    ArenaBlock blocks{&blocks, &blocks, 0};  // circular list with a sentinel
    size_t liveBytes = 0;
    size_t budget = 0;
    std::jmp_buf exceeded;

    ~GumboArena()
    {
        for (ArenaBlock *block = blocks.next; block != &blocks;) {
            ArenaBlock *next = block->next;
            std::free(block);
            block = next;
        }
    }
};

// Called from gumbo's C code; leaves by longjmp when the budget is spent.
// No object with a destructor lives in any frame it jumps over.
void *arenaAllocate(void *userdata, size_t size)
{
    auto *arena = static_cast<GumboArena *>(userdata);
    if (size > arena->budget - arena->liveBytes)
        std::longjmp(arena->exceeded, 1);
    auto *block = static_cast<ArenaBlock *>(std::malloc(sizeof(ArenaBlock) + size));
    if (!block)
        std::longjmp(arena->exceeded, 1);
    block->size = size;
    block->previous = &arena->blocks;
    block->next = arena->blocks.next;
    arena->blocks.next->previous = block;
    arena->blocks.next = block;
    arena->liveBytes += size;
    return block + 1;
}

void arenaFree(void *userdata, void *pointer)
{
    if (!pointer)
        return;
    auto *arena = static_cast<GumboArena *>(userdata);
    ArenaBlock *block = static_cast<ArenaBlock *>(pointer) - 1;
    block->previous->next = block->next;
    block->next->previous = block->previous;
    arena->liveBytes -= block->size;
    std::free(block);
}

// nullptr when the arena's budget ran out. Only trivially destructible
// objects live here, as longjmp returns into this frame.
GumboOutput *parseInArena(GumboArena *arena, const GumboOptions *options, const char *data, size_t size)
{
    if (setjmp(arena->exceeded) != 0)
        return nullptr;
    return gumbo_parse_with_options(options, data, size);
}

// ---- Text content ---------------------------------------------------------

// Elements whose content is never body text, removed with their subtrees.
bool isRemovedElement(const GumboNode *node)
{
    if (node->type == GUMBO_NODE_TEMPLATE)
        return true;
    if (node->type != GUMBO_NODE_ELEMENT)
        return false;
    switch (node->v.element.tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_SVG:
        return true;
    default:
        return false;
    }
}

const GumboVector *childrenOf(const GumboNode *node)
{
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return &node->v.element.children;
    default:
        return nullptr;
    }
}

// Concatenated text nodes below `root` in document order (iteratively: the
// tree may be deeper than the call stack allows).
QByteArray textContent(const GumboNode *root)
{
    QByteArray text;
    std::vector<const GumboNode *> pending{root};
    while (!pending.empty()) {
        const GumboNode *node = pending.back();
        pending.pop_back();
        if (isRemovedElement(node))
            continue;
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            text.append(node->v.text.text);
            break;
        default:
            if (const GumboVector *children = childrenOf(node)) {
                for (unsigned i = children->length; i > 0; --i)
                    pending.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
            }
            break;
        }
    }
    return text;
}

const GumboNode *bodyElement(const GumboNode *html)
{
    if (html->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    const GumboVector &children = html->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            return child;
    }
    return nullptr;
}

// ---- Fallback -------------------------------------------------------------

void appendDecodedText(QString &out, QStringView text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            out.append(text.mid(i));
            return;
        }
        out.append(text.mid(i, amp - i));
        const qsizetype semicolon = text.indexOf(u';', amp + 1);
        const QStringView name =
            semicolon < 0 || semicolon - amp > 10 ? QStringView() : text.mid(amp + 1, semicolon - amp - 1);
        char32_t decoded = 0;
        if (name.startsWith(u"#x") || name.startsWith(u"#X"))
            decoded = char32_t(name.mid(2).toUInt(nullptr, 16));
        else if (name.startsWith(u'#'))
            decoded = char32_t(name.mid(1).toUInt(nullptr, 10));
        else if (!name.isEmpty())
            decoded = commonNamedCharacter(name);
        if (decoded == 0 || decoded > 0x10FFFF || (decoded >= 0xD800 && decoded <= 0xDFFF)) {
            out.append(u'&');
            i = amp + 1;
            continue;
        }
        out.append(QString::fromUcs4(&decoded, 1));
        i = semicolon + 1;
    }
}

// Text outside tags, without the content of hidden elements; used when the
// full parse is abandoned.
QString plainTextFromHtmlTokens(const QString &html)
{
    QString text;
    int hiddenDepth = 0;
    HtmlTagScanner scanner(html);
    HtmlToken token;
    while (scanner.next(token)) {
        const bool hiddenElement = token.name == QLatin1String("head") || token.name == QLatin1String("style")
            || token.name == QLatin1String("script") || token.name == QLatin1String("title")
            || token.name == QLatin1String("noscript") || token.name == QLatin1String("template")
            || token.name == QLatin1String("svg");
        if (token.kind == HtmlToken::Kind::startTag && hiddenElement)
            ++hiddenDepth;
        else if (token.kind == HtmlToken::Kind::endTag && hiddenElement && hiddenDepth > 0)
            --hiddenDepth;
        else if (token.kind == HtmlToken::Kind::text && hiddenDepth == 0)
            appendDecodedText(text, QStringView(html).mid(token.begin, token.end - token.begin));
    }
    return text;
}

} // namespace

QString plainTextFromHtml(const QString &html)
{
    if (trimWhitespace(html).isEmpty())
        return {};
    if (std::optional<QString> text = textOfSimpleHtml(html))
        return collapseEcmaWhitespace(*text);
    return plainTextFromHtmlByFullParse(html);
}

QString plainTextFromHtmlByFullParse(const QString &html)
{
    if (trimWhitespace(html).isEmpty())
        return {};
    const QByteArray utf8 = limitHtmlNesting(html).toUtf8();

    GumboArena arena;
    // Gumbo needs up to ~40 bytes per input byte for markup-dense documents.
    arena.budget = size_t(16) * 1024 * 1024 + size_t(utf8.size()) * 48;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = arenaAllocate;
    options.deallocator = arenaFree;
    options.userdata = &arena;
    options.max_errors = 0;  // parse errors are not needed; do not collect them

    const GumboOutput *output = parseInArena(&arena, &options, utf8.constData(), size_t(utf8.size()));
    if (!output)
        return collapseEcmaWhitespace(plainTextFromHtmlTokens(html));
    // The output is freed with the arena.
    if (!output->root)
        return {};
    const GumboNode *body = bodyElement(output->root);
    return collapseEcmaWhitespace(QString::fromUtf8(textContent(body ? body : output->root)));
}
