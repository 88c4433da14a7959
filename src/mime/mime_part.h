#pragma once

// One part of a MIME message (the whole message at the top) that remembers
// what has been looked up in it: header values and the child parts of a
// multipart body. The body text, the attachment names and the attachments
// are each found by a walk over the parts; walks over the same MimePart share
// the header searches and the splitting into children instead of repeating
// them. Not thread-safe: one walk at a time.

#include "mime/header_lines.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

class MimePart {
public:
    explicit MimePart(QString text) : text_(std::move(text)) {}

    const QString &text() const { return text_; }

    // mimeHeaderValue(text(), name), looked up once per name.
    QString headerValue(QStringView name) const;

    // The lines of text() that can start a "Content-" header, found once.
    const HeaderLineIndex &contentHeaderLines() const;

    // bodyAfterMimeHeaders(text()), cut out once.
    const QString &body() const;

    // mimeChildParts(text(), boundary), split once per boundary.
    const std::vector<MimePart> &children(const QString &boundary) const;

private:
    QString text_;
    mutable std::vector<std::pair<QString, QString>> headers_;
    mutable std::unique_ptr<HeaderLineIndex> contentHeaderLines_;
    mutable std::optional<QString> body_;
    mutable std::vector<std::pair<QString, std::unique_ptr<std::vector<MimePart>>>> children_;
};
