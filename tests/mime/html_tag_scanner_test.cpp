/*
 * Turns the token stream of an HTML scanner into a list of prefixed strings and compares it with
 * the list expected for each piece of markup. A helper pulls tokens until the scanner runs out,
 * and one parameterized test feeds it a table of cases, so a new construct needs only a new row.
 * Text and other markup appear as their source slice, tags by name alone, so a tag's extent shows
 * only through its neighbours.
 */
#include "mime/html_tag_scanner.h"
#include "qstring_printer.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Tokens written as "T:text", "S:name", "E:name", "O:markup".
QStringList tokens(const QString &html)
{
    QStringList out;
    HtmlTagScanner scanner(html);
    HtmlToken token;
    // One token object is refilled by each call. Its begin and end are offsets into html, end
    // exclusive: the leading "a" of the first case is 0 to 1.
    while (scanner.next(token)) {
        const QString source = html.mid(token.begin, token.end - token.begin);
        switch (token.kind) {
        case HtmlToken::Kind::text:
            out << QStringLiteral("T:") + source;
            break;
        case HtmlToken::Kind::startTag:
            // The name arrives in lower case, so "<B class=x>" is listed as "S:b".
            out << QStringLiteral("S:") + token.name;
            break;
        case HtmlToken::Kind::endTag:
            out << QStringLiteral("E:") + token.name;
            break;
        case HtmlToken::Kind::other:
            out << QStringLiteral("O:") + source;
            break;
        }
    }
    return out;
}

struct ScanCase {
    const char *html;
    QStringList expected;
};

class HtmlTagScannerTokens : public ::testing::TestWithParam<ScanCase> {};

TEST_P(HtmlTagScannerTokens, SplitsLikeTheHtmlTokenizer)
{
    EXPECT_EQ(tokens(QString::fromUtf8(GetParam().html)), GetParam().expected) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTagScannerTokens,
    ::testing::Values(
        ScanCase{"a<B class=x>b</b >c", {"T:a", "S:b", "T:b", "E:b", "T:c"}},
        // A '>' inside a quoted attribute value ends nothing.
        ScanCase{"<a title=\"1>2\" alt='>'>x", {"S:a", "T:x"}},
        ScanCase{"x < y <3 <", {"T:x ", "T:< y ", "T:<3 ", "T:<"}},
        ScanCase{"<!-- <div> -->a<!-->b<!--->c", {"O:<!-- <div> -->", "T:a", "O:<!-->", "T:b", "O:<!--->", "T:c"}},
        ScanCase{"<!DOCTYPE html><?xml x?></ 1>d", {"O:<!DOCTYPE html>", "O:<?xml x?>", "O:</ 1>", "T:d"}},
        // Raw text runs to its own end tag only.
        ScanCase{"<script>if (a<b) '</div>';</scriptx></SCRIPT>e",
                 {"S:script", "T:if (a<b) '</div>';</scriptx>", "E:script", "T:e"}},
        ScanCase{"<textarea><b>t</textarea>", {"S:textarea", "T:<b>t", "E:textarea"}},
        ScanCase{"<plaintext><b></plaintext>", {"S:plaintext", "T:<b></plaintext>"}},
        // The text ends inside a tag, a quote or a comment.
        ScanCase{"a<div class=\"x>b", {"T:a", "O:<div class=\"x>b"}},
        ScanCase{"a<!-- b", {"T:a", "O:<!-- b"}}));

} // namespace
