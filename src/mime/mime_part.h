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
    // For a text known to hold no CR (so its line ends need no conversion).
    enum class LineEnds { lineFeedsOnly };
    MimePart(QString text, LineEnds) : text_(std::move(text)), holdsNoCr_(true) {}

    const QString &text() const { return text_; }

    // mimeHeaderValue(text(), name), looked up once per name.
    QString headerValue(QStringView name) const;

    // The lines of text() that can start a "Content-" header, found once.
    const HeaderLineIndex &contentHeaderLines() const;

    // bodyAfterMimeHeaders(text()), cut out once.
    const QString &body() const;
    // The same without copying it out of text() where the text holds no CR;
    // valid as long as this part.
    QStringView bodyView() const;

    // mimeChildParts(text(), boundary), split once per boundary.
    const std::vector<MimePart> &children(const QString &boundary) const;

private:
    bool holdsNoCr() const;

    QString text_;
    mutable std::optional<bool> holdsNoCr_;
    mutable std::optional<qsizetype> bodyStart_;  // in text_, when it holds no CR
    mutable std::vector<std::pair<QString, QString>> headers_;
    mutable std::unique_ptr<HeaderLineIndex> contentHeaderLines_;
    mutable std::optional<QString> body_;
    mutable std::vector<std::pair<QString, std::unique_ptr<std::vector<MimePart>>>> children_;
};
