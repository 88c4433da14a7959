// Inputs built to hit the slow or deep paths of text extraction: long runs,
// unclosed constructs, deep nesting and very large messages. They must finish
// (in linear time; no timing is asserted here, see bench/) with the right text.
#include "mime/message_report.h"
#include "mime/readable_text.h"
#include "qstring_printer.h"
#include "support/mail_corpus.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

constexpr qsizetype kFetchSize = 32000;

QString repeat(const char *part, qsizetype times)
{
    return QString::fromLatin1(part).repeated(times);
}

TEST(HostileHtml, LongRunsAndUnclosedConstructs)
{
    EXPECT_EQ(plainTextFromHtml(repeat(" ", kFetchSize)), QString());
    EXPECT_EQ(plainTextFromHtml(repeat("<", kFetchSize)), repeat("<", kFetchSize));
    EXPECT_EQ(plainTextFromHtml(QStringLiteral("a") + repeat("<div", kFetchSize / 4)), QStringLiteral("a"));
    EXPECT_EQ(plainTextFromHtml(QStringLiteral("a<p title=\"") + repeat("x>", kFetchSize / 2)), QStringLiteral("a"));
    EXPECT_EQ(plainTextFromHtml(QStringLiteral("a<!--") + repeat("-", kFetchSize)), QStringLiteral("a"));
    EXPECT_EQ(plainTextFromHtml(QStringLiteral("a<script>") + repeat("</scrip", kFetchSize / 7)), QStringLiteral("a"));
    EXPECT_EQ(plainTextFromHtml(repeat("&amp", kFetchSize / 4)), repeat("&", kFetchSize / 4));
}

TEST(HostileHtml, DeepNestingKeepsEveryWord)
{
    // Each level adds one word, far beyond any sensible nesting depth.
    for (const char *tag : {"div", "span", "b", "font", "blockquote", "x-custom"}) {
        QString html;
        QString expected;
        const int levels = 3000;
        for (int i = 0; i < levels; ++i) {
            html += QStringLiteral("<%1 class=\"l%2\">w%2 ").arg(QLatin1String(tag)).arg(i);
            expected += QStringLiteral("w%1 ").arg(i);
        }
        html += QStringLiteral("fim");
        for (int i = 0; i < levels; ++i)
            html += QStringLiteral("</%1>depois").arg(QLatin1String(tag));
        expected += QStringLiteral("fim") + repeat("depois", levels);
        EXPECT_EQ(plainTextFromHtml(html), expected) << tag;
    }
}

TEST(HostileHtml, HiddenContentStaysHiddenBeyondTheNestingLimit)
{
    const QString deep = repeat("<div>", 1000);
    EXPECT_EQ(plainTextFromHtml(deep + QStringLiteral("a<noscript>oculto<div>x</div></noscript>b<style>p{}</style>c")),
              QStringLiteral("abc"));
    EXPECT_EQ(plainTextFromHtml(deep + QStringLiteral("<script>if (a<b) {}</script>d<template><p>t</p></template>e")),
              QStringLiteral("de"));
    // Nested noscript elements in the body, each closed by its own end tag.
    EXPECT_EQ(plainTextFromHtml(QStringLiteral("x") + repeat("<noscript>n", 5000) + repeat("</noscript>", 5000)
                                + QStringLiteral("ok")),
              QStringLiteral("xok"));
    // Markup-looking text in a textarea deep down is text.
    EXPECT_EQ(plainTextFromHtml(deep + QStringLiteral("<textarea><div><b>t</b></textarea>")),
              QStringLiteral("<div><b>t</b>"));
}

TEST(HostileHtml, FormattingElementsReopenedAfterEveryBlock)
{
    // Open formatting elements with large, distinct attributes, closed by a
    // block, then re-created by the parser before every later text run.
    QString html = QStringLiteral("<div>");
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<b data-i=\"%1 %2\">").arg(i).arg(repeat("z", 2000));
    html += QStringLiteral("</div>");
    const int blocks = 3000;
    html += repeat("<div>x</div>", blocks);
    EXPECT_EQ(plainTextFromHtml(html), repeat("x", blocks));
}

TEST(HostileHtml, AbandonedParseStillGivesTheText)
{
    // Enough re-created formatting elements to exhaust the parser's memory
    // budget; the text then comes from a plain scan of the markup.
    QString bomb = QStringLiteral("<div>");
    for (int i = 0; i < 8; ++i)
        bomb += QStringLiteral("<i data-i=\"%1 %2\">").arg(i).arg(repeat("z", 20000));
    bomb += QStringLiteral("</div>") + repeat("<p>x</p>", 2000);
    const QString html = QStringLiteral("<html><head><title>T</title><style>p{}</style></head><body>")
        + QStringLiteral("Promo&ccedil;&atilde;o &ndash; R$&nbsp;10 &amp; &#233;&#xE7; &bogus; <b>ok</b>")
        + QStringLiteral("<script>if (a<b) x();</script><noscript>n</noscript><svg><text>s</text></svg>")
        + QStringLiteral("<textarea><i>t</i></textarea><!-- c -->") + bomb + QStringLiteral("</body></html>");
    EXPECT_EQ(plainTextFromHtml(html),
              QStringLiteral("Promoção – R$ 10 & éç &bogus; ok<i>t</i>") + repeat("x", 2000));
}

TEST(HostileHtml, TablesAndForeignContentNestedDeeply)
{
    EXPECT_EQ(plainTextFromHtml(repeat("<table><tr><td>c", 4000)), repeat("c", 4000));
    EXPECT_EQ(plainTextFromHtml(repeat("<math><mi>m", 4000)), repeat("m", 4000));
    EXPECT_EQ(plainTextFromHtml(repeat("<svg><g>s", 4000) + QStringLiteral("</svg>")), QString());
}

TEST(HostileText, CleanupOfLongRuns)
{
    EXPECT_EQ(cleanVisibleMailText(QStringLiteral("a") + repeat(" ", kFetchSize) + QStringLiteral(",b")),
              QStringLiteral("a,b"));
    EXPECT_EQ(cleanVisibleMailText(QStringLiteral("a ") + repeat(" \n\t", kFetchSize / 3) + QStringLiteral("b")),
              QStringLiteral("a b"));
    EXPECT_EQ(cleanVisibleMailText(QStringLiteral("a ") + repeat("x", kFetchSize) + QStringLiteral(" b")),
              QStringLiteral("a b"));
    EXPECT_EQ(cleanVisibleMailText(QStringLiteral("a https://") + repeat("x", kFetchSize) + QStringLiteral(" b")),
              QStringLiteral("a b"));
    EXPECT_EQ(cleanVisibleMailText(QStringLiteral("a utm_") + repeat("x", kFetchSize) + QStringLiteral(" b")),
              QStringLiteral("a b"));
    // Hyphens belong to tokens; a token ends at a word boundary.
    EXPECT_EQ(cleanVisibleMailText(QStringLiteral("a") + repeat("-", kFetchSize) + QStringLiteral("b")), QString());
    EXPECT_EQ(cleanVisibleMailText(QStringLiteral("(") + repeat("-", kFetchSize) + QStringLiteral(")")),
              QStringLiteral("(") + repeat("-", kFetchSize) + QStringLiteral(")"));
    EXPECT_EQ(cleanVisibleMailText(repeat("a-", kFetchSize / 2)), QStringLiteral("-"));
    EXPECT_EQ(cleanVisibleMailText(repeat("http://", kFetchSize / 7)), QString());
    EXPECT_EQ(cleanVisibleMailText(repeat("utm_a=", kFetchSize / 6)), QString());
}

// A 25 MB message: a multipart/alternative with a blank plain part and a huge
// HTML part (marketing blocks around a nesting bomb), and a large attachment.
TEST(HostileMessage, TwentyFiveMegabytesCompletes)
{
    QByteArray html = "<html><body>";
    for (int i = 0; i < 2000; ++i)
        html += "<table><tr><td style=\"padding:4px\"><p>Oferta " + QByteArray::number(i)
            + " &ndash; confira</p></td></tr></table>\n";
    html += QByteArray("<div><span>").repeated(400000) + "meio" + QByteArray("</span></div>").repeated(400000);
    html += "</body></html>";
    QByteArray attachment(12 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < attachment.size(); ++i)
        attachment[i] = char((i * 2654435761u) >> 24);
    QByteArray base64;
    const QByteArray encoded = attachment.toBase64();
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        base64 += encoded.mid(i, 76) + "\n";

    const QByteArray raw = "From: Loja <loja@example.com>\nSubject: Grande\nDate: Sat, 1 Mar 2025 10:00:00 -0300\n"
                           "Content-Type: multipart/mixed; boundary=\"out\"\n\n--out\n"
                           "Content-Type: multipart/alternative; boundary=\"alt\"\n\n--alt\n"
                           "Content-Type: text/plain\n\n \n--alt\nContent-Type: text/html; charset=utf-8\n\n"
        + html + "\n--alt--\n--out\nContent-Type: application/pdf\nContent-Disposition: attachment; "
                 "filename=\"grande.pdf\"\nContent-Transfer-Encoding: base64\n\n"
        + base64 + "--out--\n";
    ASSERT_GE(raw.size(), 25 * 1000 * 1000);

    const QJsonObject json = inspectMailMessage(QString::fromLatin1(raw));
    const QString visible = json.value(QStringLiteral("visibleText")).toString();
    EXPECT_TRUE(visible.startsWith(QStringLiteral("Oferta 0 – confira Oferta 1 – confira"))) << visible.left(80);
    EXPECT_TRUE(visible.endsWith(QStringLiteral("Oferta 1999 – confira meio"))) << visible.right(80);
    const QJsonArray attachments = json.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments.first().toObject().value(QStringLiteral("length")).toInteger(), attachment.size());
}

TEST(HostileMessage, EveryCorpusPrefixDecodes)
{
    // Messages cut at arbitrary points, as a partial fetch leaves them.
    for (const CorpusMail &mail : generateMailCorpus(12, 21)) {
        const QString raw = mail.octetText();
        for (qsizetype cut = 0; cut < raw.size(); cut += 997) {
            const QJsonObject json = inspectMailMessage(raw.left(cut));
            EXPECT_EQ(json.keys().size(), 10);
        }
    }
}

} // namespace
