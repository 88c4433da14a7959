/*
 * Answers questions about one MIME part and remembers each answer in mutable members, so const
 * calls fill the caches. What can be done cheaply depends on holdsNoCr: a text without CR is
 * addressed by offsets into text_, while one with CR goes through a separately stored body.
 * children() cuts the body into further parts and hands down what is already known about the text.
 */
#include "mime/mime_part.h"

#include "mime/body_structure.h"
#include "mime/header_decoding.h"
#include "text/octet_text.h"

QString MimePart::headerValue(QStringView name) const
{
    // A header that was not found is stored as an empty value too, so asking again does not repeat
    // the search. Names are compared with case.
    for (const auto &[known, value] : headers_) {
        if (known == name)
            return value;
    }
    const QString key = name.toString();
    if (contentHeaderLines().covers({name})) {
        const std::optional<HeaderLineMatch> match = contentHeaderLines().find(0, {name});
        headers_.emplace_back(key, match ? OctetText::simplified(QStringView(text_).mid(
                                                match->valueStart, match->valueEnd - match->valueStart))
                                         : QString());
    } else {
        headers_.emplace_back(key, mimeHeaderValue(text_, key));
    }
    // Returned by value: a later lookup may grow headers_ and move its entries.
    return headers_.back().second;
}

const QString &MimePart::body() const
{
    if (!body_) {
        if (holdsNoCr()) {
            const QStringView view = bodyView();
            // The view points into text_, so the pointer difference is the body's offset. A null
            // view stays a null string.
            body_ = view.isNull() ? QString() : text_.mid(view.data() - text_.data());
        } else {
            body_ = bodyAfterMimeHeaders(text_);
        }
    }
    return *body_;
}

bool MimePart::holdsNoCr() const
{
    if (!holdsNoCr_)
        holdsNoCr_ = !text_.contains(u'\r');
    return *holdsNoCr_;
}

QStringView MimePart::bodyView() const
{
    if (!holdsNoCr())
        return body();
    if (!bodyStart_)
        bodyStart_ = bodyStartInLfText(text_);
    if (*bodyStart_ < 0)
        return {};  // all header: the null body
    return QStringView(text_).sliced(*bodyStart_);
}

const HeaderLineIndex &MimePart::contentHeaderLines() const
{
    if (!contentHeaderLines_)
        contentHeaderLines_ = std::make_unique<HeaderLineIndex>(text_, u'c');
    return *contentHeaderLines_;
}

// Each list sits behind its own unique_ptr, so returned references stay valid when children_ grows
// for another boundary.
const std::vector<MimePart> &MimePart::children(const QString &boundary) const
{
    for (const auto &[known, parts] : children_) {
        if (known == boundary)
            return *parts;
    }
    auto parts = std::make_unique<std::vector<MimePart>>();
    const QStringView body = bodyView();
    const std::vector<TextSpan> spans = mimeChildPartSpans(body, boundary);
    parts->reserve(spans.size());
    // Parts cut out of a text without CR hold none either, and lie in the
    // text itself: the line starts found in it already serve them too.
    const bool sliceOfText = holdsNoCr();
    for (const TextSpan span : spans) {
        QString child = body.sliced(span.start, span.length).toString();
        if (!sliceOfText) {
            parts->emplace_back(std::move(child));
            continue;
        }
        MimePart &part = parts->emplace_back(std::move(child), LineEnds::lineFeedsOnly);
        // The index is handed down just when it has been built already. Adding bodyStart_, set by
        // bodyView() above, turns the span's offset in the body into one in text_. The child's own
        // text_ is passed, since child has been moved from.
        if (contentHeaderLines_)
            part.contentHeaderLines_ = std::make_unique<HeaderLineIndex>(
                part.text_, *contentHeaderLines_, *bodyStart_ + span.start);
    }
    children_.emplace_back(boundary, std::move(parts));
    return *children_.back().second;
}
