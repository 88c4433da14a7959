// String literals through the JSON writer and reader: escapes and non-ASCII
// text at every offset around the sixteen-byte scanning blocks, and the
// literals the reader must refuse.

#include "text/json_text.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

std::string show(const QByteArray &bytes)
{
    return bytes.toStdString();
}

bool fitsLatin1(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// Reads one literal with each reader entry point; all must agree with `text`.
void expectReadsBack(const QByteArray &literal, const QString &text)
{
    {
        jsontext::Reader reader(literal);
        const auto read = reader.readPackedString();
        ASSERT_TRUE(read.has_value()) << show(literal);
        EXPECT_EQ(*read, text) << show(literal);
        EXPECT_EQ(read->isPacked(), fitsLatin1(text)) << show(literal);
        EXPECT_TRUE(reader.atEnd()) << show(literal);
    }
    {
        jsontext::Reader reader(literal);
        const auto read = reader.readString();
        ASSERT_TRUE(read.has_value()) << show(literal);
        EXPECT_EQ(*read, text) << show(literal);
        EXPECT_TRUE(reader.atEnd()) << show(literal);
    }
    {
        jsontext::Reader reader(literal);
        const auto read = reader.readUtf8String();
        ASSERT_TRUE(read.has_value()) << show(literal);
        EXPECT_EQ(*read, text.toUtf8()) << show(literal);
        EXPECT_TRUE(reader.atEnd()) << show(literal);
    }
    {
        // Skipping must stop exactly after the literal: the next value follows.
        const QByteArray array = "[" + literal + ",7]";
        jsontext::Reader reader(array);
        ASSERT_TRUE(reader.beginArray());
        ASSERT_TRUE(reader.nextElement());
        ASSERT_TRUE(reader.skipValue()) << show(literal);
        ASSERT_TRUE(reader.nextElement()) << show(literal);
        EXPECT_EQ(reader.readInteger(), 7) << show(literal);
        EXPECT_FALSE(reader.nextElement());
        EXPECT_FALSE(reader.failed());
    }
}

// One literal read plainly, byte by byte, with Qt's UTF-8 check on the runs
// between escapes: the meaning the reader's block-wise scanning must keep.
struct ReferenceLiteral {
    bool wellFormed = false;  // quotes, escapes and control characters in order
    std::optional<QString> text;  // also valid UTF-8
    qsizetype end = 0;  // just past the closing quote
};

ReferenceLiteral referenceLiteral(const QByteArray &bytes)
{
    ReferenceLiteral ref;
    QString text;
    QByteArray run;
    bool utf8 = true;
    const auto endRun = [&] {
        utf8 = utf8 && QByteArrayView(run).isValidUtf8();
        text += QString::fromUtf8(run);
        run.clear();
    };
    for (qsizetype i = 1; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"') {
            endRun();
            ref.wellFormed = true;
            ref.end = i + 1;
            if (utf8)
                ref.text = text;
            return ref;
        }
        if (c < 0x20)
            return ref;
        if (c != '\\') {
            run.append(char(c));
            ++i;
            continue;
        }
        endRun();
        if (i + 1 >= bytes.size())
            return ref;
        const char e = bytes[i + 1];
        const QByteArray simple("\"\\/bfnrt");
        const QString meaning = QStringLiteral("\"\\/\b\f\n\r\t");
        if (simple.contains(e)) {
            text += meaning[simple.indexOf(e)];
            i += 2;
        } else if (e == 'u') {
            if (i + 6 > bytes.size())
                return ref;
            char16_t unit = 0;
            for (qsizetype k = i + 2; k < i + 6; ++k) {
                const char c = bytes[k];
                const int digit = QByteArrayLiteral("0123456789abcdef").indexOf(c >= 'A' && c <= 'F' ? char(c + 32) : c);
                if (digit < 0)
                    return ref;
                unit = char16_t(unit * 16 + digit);
            }
            text += QChar(unit);
            i += 6;
        } else {
            return ref;
        }
    }
    return ref;
}

void expectRoundTrip(const QString &text)
{
    QByteArray fromUtf16;
    jsontext::appendString(fromUtf16, text);
    QByteArray fromUtf8;
    jsontext::appendUtf8String(fromUtf8, text.toUtf8());
    EXPECT_EQ(fromUtf16, fromUtf8) << show(fromUtf16);
    expectReadsBack(fromUtf16, text);
}

} // namespace

TEST(JsonText, SpecialCharactersRoundTripAtEveryOffset)
{
    // Each special placed at offsets 0..40 of an ASCII run, so that the
    // sixteen-byte scan meets it before, on and after a block edge, and once
    // as the very last character (the closing quote then sits on the edge).
    const QString specials[] = {
        QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("\n"), QStringLiteral("\r\n"),
        QStringLiteral("\t"), QStringLiteral("\b"), QStringLiteral("\f"), QString(QChar(0x01)),
        QString(QChar(0x1F)), QString(QChar(0x7F)), QStringLiteral("/"),
        QStringLiteral("é"), QStringLiteral("€"), QStringLiteral("😀"),
        QStringLiteral("é\""), QStringLiteral("\\€"), QStringLiteral("😀\n😀"), QStringLiteral("\"\\\"é"),
    };
    for (const QString &special : specials) {
        for (int at = 0; at <= 40; ++at) {
            const QString around = QString(at, u'a') + special + QString(40 - at, u'z');
            expectRoundTrip(around);
            expectRoundTrip(QString(at, u'k') + special);
        }
    }
}

TEST(JsonText, LiteralsEndingOnABlockEdgeAndLongRuns)
{
    for (int length = 0; length <= 70; ++length) {
        expectRoundTrip(QString(length, u'q'));
        expectRoundTrip(QString(length, QChar(0xE9)));  // two bytes each
        expectRoundTrip(QString(length, u'q') + QStringLiteral("\\"));
    }
    // Many escapes and non-ASCII runs in turn over several blocks.
    QString mixed;
    for (int i = 0; i < 200; ++i)
        mixed += QStringLiteral("ação\"") + QString(i % 23, u'x') + QStringLiteral("\\😀\t");
    expectRoundTrip(mixed);
}

// Literals far longer than a raw source's usual size, decoded into octets
// and read whole, then a short one again.
TEST(JsonText, LongLatin1LiteralsAreReadWhole)
{
    const QString line = QStringLiteral("Relatório de ação\tnº 7 \"final\"\n");
    for (const int lines : {1000, 2300, 120000}) {  // about 38 KB, 87 KB and 4.6 MB
        QString text;
        for (int i = 0; i < lines; ++i)
            text += line;
        expectRoundTrip(text + QString(lines % 37, u'x'));
        expectRoundTrip(QStringLiteral("curto"));
    }
}

TEST(JsonText, EscapesWrittenByOthersAreResolved)
{
    const struct {
        QByteArray literal;
        QString text;
    } cases[] = {
        {R"("\u00e9")", QStringLiteral("é")},
        {R"("\u00E9\u20AC")", QStringLiteral("é€")},
        {R"("\ud83d\ude00")", QStringLiteral("😀")},
        {R"("x\/y")", QStringLiteral("x/y")},
        {"\"\\u0041" + QByteArray(20, 'b') + "\xc3\xa9\\n\"", QStringLiteral("A") + QString(20, u'b') + QStringLiteral("é\n")},
        {"\"\xe2\x82\xac\\\"\xf0\x9f\x98\x80\\\\\"", QStringLiteral("€\"😀\\")},
        {"\"" + QByteArray(15, 'c') + "\\t\"", QString(15, u'c') + QStringLiteral("\t")},
        {"\"" + QByteArray(16, 'c') + "\\t\"", QString(16, u'c') + QStringLiteral("\t")},
    };
    for (const auto &c : cases)
        expectReadsBack(c.literal, c.text);
}

TEST(JsonText, MalformedLiteralsAreRefusedByEveryReader)
{
    const QByteArray cases[] = {
        "\"",                                            // unterminated
        "\"abc",
        "\"" + QByteArray(15, 'a'),                     // unterminated on a block edge
        "\"" + QByteArray(16, 'a'),
        "\"" + QByteArray(40, 'a') + "\\\"",            // the last quote is escaped
        "\"abc\\",
        "\"\\u12\"",                                     // short \u escape
        "\"\\u12g4\"",
        "\"\\x41\"",                                     // unknown escape
        "\"\\'\"",
        QByteArray("\"a\x01" "b\"", 5),                  // raw control characters
        "\"" + QByteArray(20, 'a') + "\n\"",
        "\"" + QByteArray(16, 'a') + "\t\"",
        QByteArray("\"a\0b\"", 5),
        "abc",                                           // not a string at all
        "",
    };
    for (const QByteArray &literal : cases) {
        {
            jsontext::Reader reader(literal);
            EXPECT_FALSE(reader.readString().has_value()) << show(literal);
            EXPECT_TRUE(reader.failed()) << show(literal);
        }
        {
            jsontext::Reader reader(literal);
            EXPECT_FALSE(reader.readUtf8String().has_value()) << show(literal);
        }
        {
            jsontext::Reader reader(literal);
            EXPECT_FALSE(reader.readPackedString().has_value()) << show(literal);
            EXPECT_TRUE(reader.failed()) << show(literal);
        }
        {
            jsontext::Reader reader(literal);
            EXPECT_FALSE(reader.skipValue()) << show(literal);
        }
        {
            // Inside an object, as a value and as a key.
            const QByteArray asValue = "{\"k\":" + literal + "}";
            jsontext::Reader values(asValue);
            ASSERT_TRUE(values.beginObject());
            ASSERT_TRUE(values.nextKey().has_value());
            EXPECT_FALSE(values.readString().has_value()) << show(asValue);
            const QByteArray asKey = "{" + literal + ":1}";
            jsontext::Reader keys(asKey);
            ASSERT_TRUE(keys.beginObject());
            EXPECT_FALSE(keys.nextKey().has_value()) << show(asKey);
            EXPECT_TRUE(keys.failed()) << show(asKey);
        }
    }
}

TEST(JsonText, BackslashRunsOfEveryLengthAcrossBlockEdges)
{
    // A run of backslashes escapes the character after it only when its
    // length is odd; runs are cut by the 64-byte blocks at every point here,
    // and what follows them is a quote, a letter an escape may or may not
    // name, a \u escape, a control character or the end of the input.
    const QByteArray followers[] = {"\"", "n", "x", "u00e9\"", "u00g9\"", "\n\"", "", "\"\"", "\\\""};
    for (int offset = 0; offset <= 66; ++offset) {
        for (int run = 1; run <= 132; ++run) {
            for (const QByteArray &follower : followers) {
                const QByteArray literal =
                    "\"" + QByteArray(offset, 'a') + QByteArray(run, '\\') + follower + "zz\",1";
                const ReferenceLiteral ref = referenceLiteral(literal);
                const std::string shown = "offset " + std::to_string(offset) + " run " + std::to_string(run)
                                          + " then " + follower.toStdString();
                {
                    jsontext::Reader reader(literal);
                    const auto text = reader.readString();
                    ASSERT_EQ(text.has_value(), ref.text.has_value()) << shown;
                    if (text) {
                        EXPECT_EQ(*text, *ref.text) << shown;
                        EXPECT_EQ(reader.position() - literal.constData(), ref.end) << shown;
                    }
                }
                {
                    jsontext::Reader reader(literal);
                    ASSERT_EQ(reader.skipValue(), ref.wellFormed) << shown;
                    if (ref.wellFormed) {
                        EXPECT_EQ(reader.position() - literal.constData(), ref.end) << shown;
                    }
                }
                {
                    // The same cut off at the end of the input, right after the run.
                    const QByteArray cut = "\"" + QByteArray(offset, 'a') + QByteArray(run, '\\');
                    jsontext::Reader reader(cut);
                    EXPECT_FALSE(reader.skipValue()) << shown;
                }
            }
        }
    }
}

TEST(JsonText, ALiteralHoldingJsonTextIsSkippedAndReadWhole)
{
    // The preferences keep a whole message list as one literal: JSON text
    // inside a string, its own escapes escaped again, over many blocks.
    QString inner;
    for (int i = 0; i < 300; ++i)
        inner += QStringLiteral("{\"body\":\"linha %1\\n\\\"citada\\\" \\\\ fim\\u00e9\"},").arg(i);
    QByteArray once;
    jsontext::appendString(once, inner);
    QByteArray twice;
    jsontext::appendUtf8String(twice, once);
    expectReadsBack(twice, QString::fromUtf8(once));
    expectReadsBack(once, inner);
    // One byte gone from the outer literal's end leaves it unterminated; one
    // escape broken in its middle makes it malformed.
    jsontext::Reader cut(QByteArrayView(twice).chopped(1));
    EXPECT_FALSE(cut.skipValue());
    QByteArray broken = twice;
    broken[broken.indexOf("\\\\n", broken.size() / 2) + 1] = 'q';
    jsontext::Reader malformed(broken);
    EXPECT_FALSE(malformed.skipValue());
}

TEST(JsonText, ControlCharactersAreWrittenAsEscapes)
{
    // Every character below U+0020 must leave the writers escaped, else the
    // reader refuses the file it wrote.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    for (int at = 0; at <= 20; ++at) {
        const QString text = QString(at, u'w') + controls + QString(at, u'v');
        QByteArray literal;
        jsontext::appendUtf8String(literal, text.toUtf8());
        for (const char c : literal)
            EXPECT_GE(static_cast<unsigned char>(c), 0x20u);
        expectRoundTrip(text);
    }
}

TEST(JsonText, RandomLiteralsReadAsAPlainByteByByteReading)
{
    // Literals pieced together from escapes (good and bad), control
    // characters, valid and invalid UTF-8 and ASCII runs of every length, so
    // that each meets the sixteen-byte blocks at every offset.
    const QByteArray pieces[] = {
        "\\n", "\\r\\n", "\\\"", "\\\\", "\\/", "\\u00e9", "\\u20AC", "\\ud83d", "\\uDE00", "\\u0000",
        "\\u12g4", "\\x", "\\u12", "\\", QByteArray("\x01", 1), "\t", QByteArray(1, '\0'), "\x7f",
        "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\x80", "\xc3", "\xe2\x82", "\xed\xa0\x80",
        "\xf4\x90\x80\x80", "\xc0\xaf", "\xff", "\"",
    };
    const int harmless[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 18, 19, 20};
    std::mt19937 random(4242);
    int readable = 0, refused = 0, packed = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray literal("\"");
        const int count = int(random() % 6);
        for (int k = 0; k < count; ++k) {
            literal += QByteArray(int(random() % 40), char('a' + random() % 26));
            // Mostly harmless pieces, so that many literals are readable.
            if (random() % 3 == 0)
                literal += pieces[random() % std::size(pieces)];
            else
                literal += pieces[harmless[random() % std::size(harmless)]];
        }
        literal += QByteArray(int(random() % 20), 'z');
        if (random() % 8 != 0)
            literal += '"';
        literal += ",1";

        const ReferenceLiteral ref = referenceLiteral(literal);
        const std::string shown = literal.toHex(' ').toStdString();
        {
            jsontext::Reader reader(literal);
            const auto text = reader.readString();
            ASSERT_EQ(text.has_value(), ref.text.has_value()) << shown;
            if (text) {
                ++readable;
                EXPECT_EQ(*text, *ref.text) << shown;
                EXPECT_EQ(reader.position() - literal.constData(), ref.end) << shown;
            } else {
                ++refused;
                EXPECT_TRUE(reader.failed()) << shown;
            }
        }
        {
            jsontext::Reader reader(literal);
            EXPECT_EQ(reader.readUtf8String().has_value(), ref.text.has_value()) << shown;
        }
        {
            // Straight into Latin-1 where every character fits, else UTF-16.
            jsontext::Reader reader(literal);
            const auto text = reader.readPackedString();
            ASSERT_EQ(text.has_value(), ref.text.has_value()) << shown;
            if (text) {
                EXPECT_EQ(*text, *ref.text) << shown;
                EXPECT_EQ(text->isPacked(), fitsLatin1(*ref.text)) << shown;
                EXPECT_EQ(reader.position() - literal.constData(), ref.end) << shown;
                packed += text->isPacked();
            } else {
                EXPECT_TRUE(reader.failed()) << shown;
            }
        }
        {
            // Skipping does not check the UTF-8.
            jsontext::Reader reader(literal);
            ASSERT_EQ(reader.skipValue(), ref.wellFormed) << shown;
            if (ref.wellFormed) {
                EXPECT_EQ(reader.position() - literal.constData(), ref.end) << shown;
            }
        }
    }
    // Both outcomes must be well represented for the comparison to mean much.
    EXPECT_GT(readable, 2000);
    EXPECT_GT(refused, 2000);
    EXPECT_GT(packed, 1000);
    EXPECT_LT(packed, readable - 1000);
}

TEST(JsonText, Latin1TextIsWrittenAsItsUtf16FormIs)
{
    // Every Latin-1 character alone and inside ASCII runs, then long mixed
    // texts whose specials fall on and around the writer's 4096-character
    // pieces.
    for (int c = 0; c < 256; ++c) {
        for (const QByteArray &latin1 : {QByteArray(1, char(c)), "abc" + QByteArray(1, char(c)) + "defghijklmnopqrs"}) {
            QByteArray fromLatin1, fromUtf16;
            jsontext::appendLatin1String(fromLatin1, latin1);
            jsontext::appendString(fromUtf16, QString::fromLatin1(latin1));
            EXPECT_EQ(fromLatin1, fromUtf16) << "character " << c;
        }
    }
    std::mt19937 random(17);
    const QByteArray alphabet("ab \r\n\t\"\\\x01\x1f\x7f\x80\xa0\xe9\xff", 15);
    for (const qsizetype size : {0, 1, 4095, 4096, 4097, 8192, 9000, 20000}) {
        QByteArray latin1(size, 'x');
        for (qsizetype i = 0; i < size; ++i)
            latin1[i] = alphabet[random() % alphabet.size()];
        QByteArray fromLatin1("prefix:"), fromUtf16("prefix:");
        jsontext::appendLatin1String(fromLatin1, latin1);
        jsontext::appendString(fromUtf16, QString::fromLatin1(latin1));
        EXPECT_EQ(fromLatin1, fromUtf16) << "size " << size;
        expectReadsBack(fromLatin1.mid(7), QString::fromLatin1(latin1));
    }
}

TEST(JsonText, OnlyTheWritersOwnFormOfALatin1LiteralIsCanonical)
{
    // Every Latin-1 character, as the writer writes it and in each other
    // form that reads as the same character.
    for (int c = 0; c < 256; ++c) {
        const QByteArray latin1 = "a" + QByteArray(1, char(c)) + "b";
        QByteArray written;
        jsontext::appendLatin1String(written, latin1);
        EXPECT_TRUE(jsontext::isCanonicalLatin1Literal(written)) << "character " << c;

        char lower[7], upper[7];
        std::snprintf(lower, sizeof lower, "\\u%04x", c);
        std::snprintf(upper, sizeof upper, "\\u%04X", c);
        for (const QByteArray &escape : {QByteArray(lower), QByteArray(upper)}) {
            const QByteArray other = "\"a" + escape + "b\"";
            expectReadsBack(other, QString::fromLatin1(latin1));
            EXPECT_EQ(jsontext::isCanonicalLatin1Literal(other), other == written) << show(other);
        }
    }
    EXPECT_FALSE(jsontext::isCanonicalLatin1Literal(R"("x\/y")"));
    EXPECT_TRUE(jsontext::isCanonicalLatin1Literal(R"("x/y")"));
    EXPECT_TRUE(jsontext::isCanonicalLatin1Literal(R"("")"));
    EXPECT_FALSE(jsontext::isCanonicalLatin1Literal(R"("abc\")"));
    EXPECT_FALSE(jsontext::isCanonicalLatin1Literal(R"("ab\u00)"));

    // Long texts: written, then with one escape put in another form.
    std::mt19937 random(23);
    const QByteArray alphabet("ab \r\n\t\"\\\x01\x1f\x7f\x80\xa0\xe9\xff", 15);
    for (int round = 0; round < 50; ++round) {
        QByteArray latin1(1 + random() % 3000, 'x');
        for (char &c : latin1)
            c = alphabet[random() % alphabet.size()];
        QByteArray written;
        jsontext::appendLatin1String(written, latin1);
        ASSERT_TRUE(jsontext::isCanonicalLatin1Literal(written));
        const qsizetype at = written.indexOf("\\n");
        if (at < 0)
            continue;
        const QByteArray other = written.left(at) + "\\u000a" + written.mid(at + 2);
        expectReadsBack(other, QString::fromLatin1(latin1));
        EXPECT_FALSE(jsontext::isCanonicalLatin1Literal(other));
    }
}
