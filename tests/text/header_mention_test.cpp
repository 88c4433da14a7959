// The header-mention scan against the caseless patterns it stands in for:
// `Content-Disposition:\s*attachment` and `Content-Type:\s*image/`, with
// ECMAScript's white space for \s, matched anywhere in the text.

#include "text/ecma_regex.h"
#include "text/header_mention.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString u16(const char16_t *text) { return QString::fromUtf16(text); }

bool patternFinds(const QString &text, const char *name, const char *value)
{
    const QRegularExpression pattern(QRegularExpression::escape(QString::fromLatin1(name)) + QStringLiteral(":")
                                         + EcmaRegex::space + QStringLiteral("*")
                                         + QRegularExpression::escape(QString::fromLatin1(value)),
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

TEST(HeaderMention, FindsWhatTheCaselessPatternFinds)
{
    const struct {
        const char16_t *text;
        bool attachment;
        bool image;
    } cases[] = {
        {u"Content-Disposition: attachment; filename=a.pdf", true, false},
        {u"Content-Type: image/png", false, true},
        // Any letter case, no white space, a folded header, other white space.
        {u"CONTENT-DISPOSITION:ATTACHMENT", true, false},
        {u"content-type:\r\n\timage/jpeg", false, true},
        {u"Content-Type:\u00a0\u2028\ufeffimage/gif", false, true},
        // Anywhere, not only at a line start.
        {u"X-Content-Type: image/png", false, true},
        {u"texto Content-Disposition: attachment no meio", true, false},
        // Near misses.
        {u"Content-Disposition : attachment", false, false},
        {u"Content-Disposition: inline; attachment", false, false},
        {u"Content-Disposition: \"attachment\"", false, false},
        {u"Content-Type: text/plain; name=image/png", false, false},
        {u"Content-Type:\u0085image/png", false, false},
        {u"Content-Type image/png", false, false},
        {u"Content-Disposition:", false, false},
        {u":attachment", false, false},
        // A second colon right before the value, and a name that ends a longer one.
        {u"Content-Type::image/png", false, false},
        {u"Content-Type: x Content-Type: image/png", false, true},
        // Unicode case folding: long s folds to "s", the Kelvin sign to "k".
        {u"Content-Di\u017Fpo\u017Fition: attachment", true, false},
        {u"Content-D\u0130sposition: attachment", false, false},
        {u"Content-Type: \u0130mage/png", false, false},
        {u"", false, false},
    };
    for (const auto &c : cases) {
        const QString text = u16(c.text);
        const bool attachment = containsHeaderMention(text, QLatin1StringView("Content-Disposition"),
                                                      QLatin1StringView("attachment"));
        const bool image =
            containsHeaderMention(text, QLatin1StringView("Content-Type"), QLatin1StringView("image/"));
        EXPECT_EQ(attachment, c.attachment) << text.toStdString();
        EXPECT_EQ(image, c.image) << text.toStdString();
        EXPECT_EQ(attachment, patternFinds(text, "Content-Disposition", "attachment")) << text.toStdString();
        EXPECT_EQ(image, patternFinds(text, "Content-Type", "image/")) << text.toStdString();
        // Both in one pass.
        const unsigned both = headerMentionsIn(
            text, {{QLatin1StringView("Content-Disposition"), QLatin1StringView("attachment")},
                   {QLatin1StringView("Content-Type"), QLatin1StringView("image/")}});
        EXPECT_EQ(both, (c.attachment ? 1u : 0u) | (c.image ? 2u : 0u)) << text.toStdString();
    }
    const QString bothInOne = u16(u"Content-Type: image/png\nContent-Disposition: attachment");
    EXPECT_EQ(headerMentionsIn(bothInOne, {{QLatin1StringView("Content-Disposition"), QLatin1StringView("attachment")},
                                           {QLatin1StringView("Content-Type"), QLatin1StringView("image/")}}),
              3u);
    // The Kelvin sign, in a word that has a "k".
    EXPECT_TRUE(containsHeaderMention(u16(u"Mar\u212Aer: yes"), QLatin1StringView("Marker"), QLatin1StringView("yes")));
    EXPECT_TRUE(patternFinds(u16(u"Mar\u212Aer: yes"), "Marker", "yes"));
}

} // namespace
