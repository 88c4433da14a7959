// plainTextFromHtml: the text content of an HTML document, parsed with gumbo
// (an HTML5-conformant tree builder that also decodes character references).
#include "mime/readable_text.h"

#include "mime/ecma_whitespace.h"

#include <gumbo.h>

#include <memory>
#include <vector>

namespace {

struct GumboOutputDeleter {
    void operator()(GumboOutput *output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};
using GumboOutputPtr = std::unique_ptr<GumboOutput, GumboOutputDeleter>;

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

// Concatenated text nodes below `root` in document order. Iterative: mail can
// nest elements far deeper than the call stack would allow.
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

} // namespace

QString plainTextFromHtml(const QString &html)
{
    if (trimEcmaWhitespace(html).isEmpty())
        return {};
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // parse errors are not needed; do not collect them
    GumboOutputPtr output(gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size())));
    if (!output || !output->root)
        return {};
    const GumboNode *body = bodyElement(output->root);
    const QByteArray text = textContent(body ? body : output->root);
    return collapseEcmaWhitespace(QString::fromUtf8(text));
}
