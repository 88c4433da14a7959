#include "mime/header_decoding.h"
#include "text/ecma_regex.h"

#include <QRegularExpression>

#include <iterator>
#include <random>

#include "mime_test_support.h"

#include <gtest/gtest.h>

namespace {

// ------------------------------------------------------------ header lookup

TEST(MimeHeaderValue, FindsUnfoldsAndMisses)
{
    struct Case {
        const char *text;
        const char *name;
        const char *expected;
    };
    const Case cases[] = {
        {"content-type: text/plain\n\nbody", "Content-Type", "text/plain"},
        {"Subject: one\n two\n\tthree\nFrom: x", "Subject", "one two three"},
        {"Subject:\n folded from the start\nFrom: x", "Subject", "folded from the start"},
        {"Subject:   spaced  out   \nFrom: x", "Subject", "spaced out"},
        {"From: a\nSubject: first\nSubject: second", "Subject", "first"},
        {"X-Subject: no\nSubject: yes", "Subject", "yes"},
        {"From: a\n\nbody", "Subject", ""},
        // A part without its own header takes a matching line further down.
        {"\nsome text\nContent-Type: text/html; charset=utf-8\n", "Content-Type", "text/html; charset=utf-8"},
        // An empty value stays empty instead of swallowing the next line.
        {"Subject:\nTo: someone@example.com\n\nbody", "Subject", ""},
        {"Subject: \nTo: someone@example.com", "Subject", ""},
        // "^" also starts a line after a lone carriage return.
        {"From: a\rSubject: after cr", "Subject", "after cr"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mimeHeaderValue(octets(c.text), QString::fromLatin1(c.name)), QString::fromLatin1(c.expected))
            << c.text;
    }
}

TEST(MimeHeaderValue, KeepsUtf8OctetsThatLookLikeNoBreakSpaces)
{
    // "à" is C3 A0 in UTF-8: the A0 octet is no white space of the header.
    const QString raw = QStringLiteral("Subject: ") + utf8Octets(QStringLiteral("Convite à reunião à")) +
                        QStringLiteral("\n\nbody");
    EXPECT_EQ(decodeMailHeader(mimeHeaderValue(raw, QStringLiteral("Subject"))), QStringLiteral("Convite à reunião à"));
}

TEST(CachedMailHeaderValue, SearchesOnlyTheHeaderBlock)
{
    const QString filler = QStringLiteral("X-Filler: ") + QString(20000, u'a') + u'\n';
    struct Case {
        QString raw;
        QString expected;
    };
    const Case cases[] = {
        // Blank line early: a body line with the name is not taken.
        {QStringLiteral("From: a\n\nSubject: in body"), QString()},
        {QStringLiteral("Subject: early\n\nSubject: in body"), QStringLiteral("early")},
        // Blank line beyond the limit: only the first 16384 characters count.
        {filler + QStringLiteral("Subject: late\n\nbody"), QString()},
        {QStringLiteral("Subject: early\n") + filler + QStringLiteral("\nbody"), QStringLiteral("early")},
        // No blank line at all.
        {QStringLiteral("Subject: no blank line\nFrom: b"), QStringLiteral("no blank line")},
        {QString(16380, u'x') + QStringLiteral("\nSubject: cut"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cachedMailHeaderValue(c.raw, QStringLiteral("Subject")), c.expected) << c.raw.left(60).toStdString();
}

// ----------------------------------------------------------- encoded words

TEST(DecodeMimeWords, DecodesEncodedWords)
{
    struct Case {
        const char *text;
        QString expected;
    };
    const Case cases[] = {
        {"=?UTF-8?B?T2zDoQ==?=", QStringLiteral("Olá")},
        {"=?utf-8?q?Ol=C3=A1_mundo?=", QStringLiteral("Olá mundo")},
        {"=?utf-8?Q?a_b=5Fc?=", QStringLiteral("a b_c")},
        {"=?ISO_8859_1?Q?Jos=E9?=", QStringLiteral("José")},
        {"Re: =?utf-8?B?w6k=?= ok", QStringLiteral("Re: é ok")},
        // URL-safe base64 alphabet ("-" and "_" for "+" and "/").
        {"=?iso-8859-1?B?-_8=?=", QStringLiteral("ûÿ")},
        {"=?iso-8859-1?B?+/8=?=", QStringLiteral("ûÿ")},
        // Malformed base64: the payload stays in place of the word.
        {"Hi =?utf-8?B?abc?= there", QStringLiteral("Hi abc there")},
        {"=?utf-8?B?T2z DoQ==?=", QStringLiteral("T2z DoQ==")},
        {"=?utf-8?B?QQ=A?=", QStringLiteral("QQ=A")},
        // Not an encoded word at all.
        {"=?utf-8?X?abc?=", QStringLiteral("=?utf-8?X?abc?=")},
        {"plain text", QStringLiteral("plain text")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeMimeWords(octets(c.text)), c.expected) << c.text;
}

TEST(DecodeMimeWords, AdjacentWordsFormOneRun)
{
    struct Case {
        const char *text;
        QString expected;
    };
    const Case cases[] = {
        // White space between two encoded words is not displayed.
        {"=?utf-8?Q?Bom?= =?utf-8?Q?_dia?=", QStringLiteral("Bom dia")},
        {"=?utf-8?Q?a?=\n =?utf-8?Q?b?=", QStringLiteral("ab")},
        {"=?utf-8?Q?a?==?iso-8859-1?Q?=E9?=", QStringLiteral("aé")},
        {"=?utf-8?Q?a?=  =?iso-8859-1?Q?=E9?=", QStringLiteral("aé")},
        // Other text between words is kept with its spaces.
        {"=?utf-8?Q?a?= x =?utf-8?Q?b?=", QStringLiteral("a x b")},
        // A multi-byte character split over two words comes out whole.
        {"=?utf-8?Q?Jo=C3?= =?utf-8?Q?=A3o?=", QStringLiteral("João")},
        {"=?UTF-8?B?4oI=?= =?utf-8?b?rA==?=", QStringLiteral("€")},
        // A word that fails to decode keeps the white space next to it.
        {"=?utf-8?Q?a?= =?utf-8?B?%%%?= =?utf-8?Q?b?=", QStringLiteral("a %%% b")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeMimeWords(octets(c.text)), c.expected) << c.text;
}

TEST(DecodeMailHeader, RepairsRawUtf8ButNotLatin1)
{
    struct Case {
        QString raw;
        QString expected;
    };
    const Case cases[] = {
        {utf8Octets(QStringLiteral("João")), QStringLiteral("João")},
        {octets("Jo\xe3o"), QStringLiteral("João")},  // Latin-1 octet: not UTF-8, kept
        {octets("a\xe7\xe3o"), QStringLiteral("ação")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        // An encoded word that yields a character above 255 is never re-decoded.
        {octets("=?utf-8?B?4oKs?= \xc3\xa3"), QStringLiteral("€ \u00c3\u00a3")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeMailHeader(c.raw), c.expected) << c.raw.toStdString();
}

TEST(RepairUtf8Mojibake, DecodesOnlyStrictlyValidUtf8)
{
    struct Case {
        const char *octetText;
        QString expected;
    };
    const Case cases[] = {
        {"Jo\xc3\xa3o", QStringLiteral("João")},
        {"\xf0\x9f\x98\x80", QStringLiteral("\U0001F600")},
        {"\xe7\xe3", QStringLiteral("\u00e7\u00e3")},                   // Latin-1 ç ã
        {"\xc0\xaf", QStringLiteral("\u00c0\u00af")},                   // overlong "/"
        {"\xed\xa0\x80", QStringLiteral("\u00ed\u00a0\u0080")},         // encoded surrogate
        {"\xf4\x90\x80\x80", QStringLiteral("\u00f4\u0090\u0080\u0080")},  // above U+10FFFF
        {"ok\xc3", QStringLiteral("ok\u00c3")},                         // truncated
        {"", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(repairUtf8Mojibake(octets(c.octetText)), c.expected) << c.octetText;

    const QString alreadyDecoded = QStringLiteral("€ \u00c3\u00a3");
    EXPECT_EQ(repairUtf8Mojibake(alreadyDecoded), alreadyDecoded);
}

// ---------------------------------------------------------------- charsets

struct CharsetCase {
    const char *label;
    QByteArray bytes;
    QString expected;
};

// Every charset the converter registry knows is read through its own table.
const CharsetCase tableCharsets[] = {
    {"windows-1252", QByteArray("\x93\x4f\x69\x94\x20\x80\x35"), QStringLiteral("“Oi” €5")},
    {"CP1252", QByteArray("\x96\x85"), QStringLiteral("–…")},
    {"ISO-8859-15", QByteArray("\xa4\x20\xa6"), QStringLiteral("€ Š")},
    {"koi8-r", QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4"), QStringLiteral("Привет")},
    {"Shift_JIS", QByteArray("\x93\xfa\x96\x7b\x8c\xea"), QStringLiteral("日本語")},
    {"ISO-2022-JP", QByteArray("\x1b\x24\x42\x46\x7c\x4b\x5c\x38\x6c\x1b\x28\x42"), QStringLiteral("日本語")},
    {"gbk", QByteArray("\xd6\xd0\xce\xc4"), QStringLiteral("中文")},
    {"big5", QByteArray("\xa4\xa4\xa4\xe5"), QStringLiteral("中文")},
    {"EUC-KR", QByteArray("\xc7\xd1\xb1\xb9\xbe\xee"), QStringLiteral("한국어")},
};

TEST(DecodeBytesForCharset, UsesEachCharsetsOwnTable)
{
    for (const CharsetCase &c : tableCharsets) {
        EXPECT_EQ(decodeBytesForCharset(c.bytes, QString::fromLatin1(c.label)), c.expected) << c.label;
        // The same octets inside a message body decode alike.
        EXPECT_EQ(decodeTransportText(octets(c.bytes), QString::fromLatin1(c.label)), c.expected) << c.label;
    }
}

TEST(DecodeBytesForCharset, FamiliesAndFallbacks)
{
    const CharsetCase cases[] = {
        // Latin-1 keeps C1 controls as they are.
        {" ISO_8859_1 ", QByteArray("\x80\xe9"), QStringLiteral("\u0080é")},
        {"latin1", QByteArray("\xff"), QStringLiteral("ÿ")},
        // ASCII: every byte above 127 is a replacement character.
        {"US-ASCII", QByteArray("a\xc3\xa9"), QStringLiteral("a\uFFFD\uFFFD")},
        // UTF-8 and unknown labels: lenient UTF-8, one U+FFFD per bad sequence.
        {"utf-8", QByteArray("\xc3\xa9"), QStringLiteral("é")},
        {"", QByteArray("a\xe2\x82z"), QStringLiteral("a\uFFFDz")},
        {"x-no-such-charset", QByteArray("\xc3\xa9\xff"), QStringLiteral("é\uFFFD")},
        {"utf-8", QByteArray("\xed\xa0\x80"), QStringLiteral("\uFFFD\uFFFD\uFFFD")},
        // A table byte without mapping becomes a replacement character.
        {"Shift_JIS", QByteArray("\x82\xa0\xff"), QStringLiteral("あ\uFFFD")},
        // An incomplete sequence at the very end is reported, not dropped.
        {"Shift_JIS", QByteArray("a\x82"), QStringLiteral("a\uFFFD")},
    };
    for (const CharsetCase &c : cases)
        EXPECT_EQ(decodeBytesForCharset(c.bytes, QString::fromLatin1(c.label)), c.expected) << c.label;
}

TEST(DecodeTransportText, DecodesOctetTextByLabel)
{
    struct Case {
        QString text;
        const char *label;
        QString expected;
    };
    const QString utf8 = utf8Octets(QStringLiteral("ação"));
    const Case cases[] = {
        {utf8, "utf-8", QStringLiteral("ação")},
        {utf8, "us-ascii", QStringLiteral("ação")},   // UTF-8 octets under ASCII still read
        {utf8, "x-unknown", QStringLiteral("ação")},
        {utf8, "iso-8859-1", utf8},                   // Latin-1: octet text as it is
        {octets("a\xe7\xe3o"), "utf-8", octets("a\xe7\xe3o")},  // not UTF-8: unchanged
        {QString(), "utf-8", QString()},
        {QStringLiteral("já decodificado €"), "windows-1252", QStringLiteral("já decodificado €")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeTransportText(c.text, QString::fromLatin1(c.label)), c.expected) << c.label;
}

// ----------------------------------------------------- parameters and names

TEST(MimeCharset, ReadsTheCharsetParameter)
{
    struct Case {
        const char *contentType;
        const char *expected;
    };
    const Case cases[] = {
        {"text/plain; charset=\"ISO-8859-1\"", "ISO-8859-1"},
        {"text/plain; CHARSET = windows-1252 ; format=flowed", "windows-1252"},
        {"text/html;charset=utf-8", "utf-8"},
        {"text/plain", "utf-8"},
        {"", "utf-8"},
        {"text/plain; charset=\"\"", "utf-8"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mimeCharset(QString::fromLatin1(c.contentType)), QString::fromLatin1(c.expected)) << c.contentType;
}

TEST(SenderNameFromMailHeader, ExtractsTheDisplayName)
{
    struct Case {
        QString from;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("\"Fulano de Tal\" <fulano@example.com>"), QStringLiteral("Fulano de Tal")},
        {QStringLiteral("Maria   <maria@example.com>"), QStringLiteral("Maria")},
        {QStringLiteral("=?utf-8?Q?Jo=C3=A3o?= <joao@example.com>"), QStringLiteral("João")},
        {utf8Octets(QStringLiteral("Conceição <c@example.com>")), QStringLiteral("Conceição")},
        {QStringLiteral("Ana <a@example.com>, Bia <b@example.com>"), QStringLiteral("Ana")},
        {QStringLiteral("Só um nome"), QStringLiteral("Só um nome")},
        {QStringLiteral("fulano@example.com"), QString()},
        {QStringLiteral("<fulano@example.com>"), QString()},
        {QStringLiteral("\"fulano@example.com\" <fulano@example.com>"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(senderNameFromMailHeader(c.from), c.expected) << c.from.toStdString();
}

TEST(QuotedPrintableDecodeBytes, DecodesEscapesAndSoftBreaks)
{
    struct Case {
        const char *text;
        QByteArray expected;
    };
    const Case cases[] = {
        {"caf=C3=A9", QByteArray("caf\xc3\xa9")},
        {"lower =c3=a9", QByteArray("lower \xc3\xa9")},
        {"soft =\nbreak", QByteArray("soft break")},
        {"crlf soft =\r\nbreak\r\nnext", QByteArray("crlf soft break\nnext")},
        {"ends with =", QByteArray("ends with =")},
        {"ends with =A", QByteArray("ends with =A")},
        {"=ZZ stays", QByteArray("=ZZ stays")},
        {"raw \xe9 octet", QByteArray("raw \xc3\xa9 octet")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(quotedPrintableDecodeBytes(octets(c.text)), c.expected) << c.text;
}

} // namespace

// The charset is read by a scan; it must give what the parameter pattern
// gives, on texts made of the pieces where the two could part ways.
TEST(MimeCharset, AgreesWithTheParameterPattern)
{
    static const QRegularExpression pattern(
        QStringLiteral("charset") + EcmaRegex::space + QStringLiteral("*=") + EcmaRegex::space
            + QStringLiteral("*\"?([^\";") + EcmaRegex::whitespaceChars + QStringLiteral("]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString pieces[] = {QStringLiteral("charset"), QStringLiteral("ChArSeT"), QStringLiteral("="),
                              QStringLiteral("\""),      QStringLiteral(";"),       QStringLiteral(" "),
                              QStringLiteral("\t"),      QStringLiteral("\n"),      QStringLiteral("\u00a0"),
                              QStringLiteral("utf-8"),   QStringLiteral("\u00e9")};
    std::mt19937 random(19);
    for (int round = 0; round < 3000; ++round) {
        QString contentType;
        for (int i = round % 9; i > 0; --i)
            contentType += pieces[std::uniform_int_distribution<int>(0, std::size(pieces) - 1)(random)];
        const QRegularExpressionMatch match = pattern.match(contentType);
        const QString expected = match.hasMatch() ? match.captured(1) : QStringLiteral("utf-8");
        ASSERT_EQ(mimeCharset(contentType), expected) << contentType.toStdString();
    }
}
