/*
 * Checks a generator of synthetic mail: the seed fixes the bytes, lines and dates are well formed,
 * sizes land near a requested target, and each kind carries its typical markers. Most checks read
 * the wire bytes; the date check uses the octet text, where lines end in a bare line feed. Each
 * test generates its own messages from fixed seeds, so the tests can run in any order.
 */
#include "mime/mail_dates.h"
#include "qstring_printer.h"
#include "support/mail_corpus.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Written out by hand: a kind missing here is skipped by the per-kind size check without any
// failure.
const QList<CorpusMailKind> kAllKinds{CorpusMailKind::plainText,     CorpusMailKind::latin1Plain,
                                      CorpusMailKind::marketingHtml, CorpusMailKind::htmlOnlyBase64,
                                      CorpusMailKind::withAttachments, CorpusMailKind::reply};

TEST(MailCorpus, SameSeedSameBytesOtherSeedOtherBytes)
{
    const auto first = generateMailCorpus(12, 7);
    const auto again = generateMailCorpus(12, 7);
    const auto other = generateMailCorpus(12, 8);
    ASSERT_EQ(first.size(), 12);
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].wire, again[i].wire) << i;
        // Compared message by message, so a seed that changed only part of the list would fail.
        EXPECT_NE(first[i].wire, other[i].wire) << i;
    }
}

TEST(MailCorpus, MessagesAreWellFormedWireText)
{
    for (const CorpusMail &mail : generateMailCorpus(24, 3)) {
        const QByteArray &wire = mail.wire;
        // Every line ends in CRLF and stays within the 998-octet line limit.
        EXPECT_FALSE(QRegularExpression(QStringLiteral("[^\\r]\\n")).match(QString::fromLatin1(wire)).hasMatch());
        // Splitting at the line feed leaves the CR on each piece, hence 998 octets plus one.
        for (const QByteArray &line : wire.split('\n'))
            EXPECT_LE(line.size(), 999);
        const QString octets = mail.octetText();
        EXPECT_FALSE(octets.contains(QLatin1Char('\r')));
        // The leading line feed ties the match to a line start, so "Date: " inside another
        // header's value is not taken.
        const auto date = QRegularExpression(QStringLiteral("\\nDate: ([^\\n]*)\\n")).match(octets);
        ASSERT_TRUE(date.hasMatch());
        EXPECT_TRUE(parseMailDate(date.captured(1)).has_value()) << date.captured(1);
    }
}

TEST(MailCorpus, SizedMessagesComeCloseToTheTarget)
{
    for (const qsizetype target : {qsizetype(20000), qsizetype(32000)}) {
        for (const CorpusMailKind kind : kAllKinds) {
            const CorpusMail mail = generateCorpusMailOfSize(kind, target, 5);
            EXPECT_EQ(mail.kind, kind);
            // The tolerance is 5% either way: 1000 bytes for a target of 20000, 1600 for 32000.
            EXPECT_NEAR(double(mail.wire.size()), double(target), target * 0.05) << int(kind);
        }
    }
    const auto sized = generateMailCorpusOfSize(6, 32000, 11);
    ASSERT_EQ(sized.size(), 6);
    for (const CorpusMail &mail : sized)
        EXPECT_NEAR(double(mail.wire.size()), 32000.0, 1600.0);
}

TEST(MailCorpus, KindsCarryTheirFeatures)
{
    // Searches headers and body alike, in a single message made with seed 1.
    const auto has = [](CorpusMailKind kind, const char *needle) {
        return generateCorpusMail(kind, 1).wire.contains(needle);
    };
    EXPECT_TRUE(has(CorpusMailKind::latin1Plain, "charset=ISO-8859-1"));
    EXPECT_TRUE(has(CorpusMailKind::marketingHtml, "multipart/alternative"));
    EXPECT_TRUE(has(CorpusMailKind::marketingHtml, "quoted-printable"));
    EXPECT_TRUE(has(CorpusMailKind::htmlOnlyBase64, "Content-Transfer-Encoding: base64"));
    EXPECT_TRUE(has(CorpusMailKind::withAttachments, "application/pdf"));
    EXPECT_TRUE(has(CorpusMailKind::withAttachments, "image/png"));
    EXPECT_TRUE(has(CorpusMailKind::withAttachments, "filename=\"notas.txt\""));
    EXPECT_TRUE(has(CorpusMailKind::reply, "\r\n> "));
    // The reply prefix stays in plain ASCII, ahead of the encoded word that "=?" opens.
    EXPECT_TRUE(has(CorpusMailKind::reply, "Subject: Re: =?"));
    // Latin-1 body octets: "ç" is one octet E7, not the UTF-8 pair C3 A7.
    const QByteArray latin1 = generateCorpusMail(CorpusMailKind::latin1Plain, 2).wire;
    // Starts at the blank line, which keeps the headers out of the octet check.
    const QByteArray body = latin1.mid(latin1.indexOf("\r\n\r\n"));
    // C3 is also "Ã" in Latin-1, so this message's body must not contain that letter either.
    EXPECT_FALSE(body.contains("\xC3"));
}

} // namespace
