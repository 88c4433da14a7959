// Whether a message fetched with the partial-fetch limit arrived whole.

#include "mime/body_text_checks.h"

#include "mime/body_structure.h"
#include "mime/header_decoding.h"

#include <QRegularExpression>

bool mimeMessageLooksComplete(const QString &raw)
{
    static const QRegularExpression closingDocumentTag(QStringLiteral("</(?:html|body)>"),
                                                       QRegularExpression::CaseInsensitiveOption);
    const std::optional<QString> boundary = mimeBoundary(mimeHeaderValue(raw, QStringLiteral("Content-Type")));
    // A boundary of only spaces comes back trimmed to "", which would make this a search for
    // "----", so it falls through to the checks below.
    if (boundary && !boundary->isEmpty())
        return raw.contains(QStringLiteral("--") + *boundary + QStringLiteral("--"));

    const QString html = extractMailHtml(raw);
    if (!html.isEmpty())
        return closingDocumentTag.match(html).hasMatch();

    // With neither boundary nor HTML only the length can tell; exactly 30000 characters already
    // counts as cut off.
    return raw.size() < 30000;
}
