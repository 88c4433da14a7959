#include "mime/mime_part.h"

#include "mime/body_structure.h"
#include "mime/header_decoding.h"
#include "text/octet_text.h"

QString MimePart::headerValue(QStringView name) const
{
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
    return headers_.back().second;
}

const QString &MimePart::body() const
{
    if (!body_)
        body_ = bodyAfterMimeHeaders(text_);
    return *body_;
}

const HeaderLineIndex &MimePart::contentHeaderLines() const
{
    if (!contentHeaderLines_)
        contentHeaderLines_ = std::make_unique<HeaderLineIndex>(text_, u'c');
    return *contentHeaderLines_;
}

const std::vector<MimePart> &MimePart::children(const QString &boundary) const
{
    for (const auto &[known, parts] : children_) {
        if (known == boundary)
            return *parts;
    }
    auto parts = std::make_unique<std::vector<MimePart>>();
    for (QString &child : mimeChildPartsOfBody(body(), boundary))
        parts->emplace_back(std::move(child));
    children_.emplace_back(boundary, std::move(parts));
    return *children_.back().second;
}
