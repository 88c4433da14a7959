// The strict UTF-8 check must agree with Qt's own verdict on every input,
// including where a sixteen-byte ASCII block meets a multi-byte sequence.

#include "text/utf8_check.h"

#include <QByteArray>
#include <QByteArrayView>

#include <gtest/gtest.h>

#include <random>

namespace {

std::string hex(QByteArrayView bytes)
{
    return QByteArray(bytes.data(), bytes.size()).toHex(' ').toStdString();
}

} // namespace

TEST(Utf8Check, EdgeSequencesGetTheExpectedVerdict)
{
    const struct {
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {QByteArray("\x00\x7f", 2), true},
        {"\xc3\xa9", true},                       // é
        {"\xe2\x82\xac", true},                   // €
        {"\xf0\x9f\x98\x80", true},               // U+1F600
        {"\xf4\x8f\xbf\xbf", true},               // U+10FFFF
        {"\xed\x9f\xbf", true},                   // U+D7FF, just below the surrogates
        {"\xee\x80\x80", true},                   // U+E000, just above them
        {"\xe0\xa0\x80", true},                   // U+0800, the smallest 3-byte form
        {"\xf0\x90\x80\x80", true},               // U+10000, the smallest 4-byte form
        {"\xc0\x80", false},                      // overlong NUL
        {"\xc1\xbf", false},                      // overlong
        {"\xe0\x80\x80", false},                  // overlong 3-byte
        {"\xe0\x9f\xbf", false},                  // overlong 3-byte, top of the range
        {"\xf0\x80\x80\x80", false},              // overlong 4-byte
        {"\xf0\x8f\xbf\xbf", false},              // overlong 4-byte, top of the range
        {"\xed\xa0\x80", false},                  // high surrogate
        {"\xed\xbf\xbf", false},                  // low surrogate
        {"\xf4\x90\x80\x80", false},              // above U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\xf8\x88\x80\x80\x80", false},
        {"\xff", false},
        {"\xfe", false},
        {"\x80", false},                          // stray continuation
        {"a\xbf" "b", false},
        {"\xc3\xa9\xa9", false},                  // one continuation too many
        {"\xc3", false},                          // cut at the very end
        {"\xe2\x82", false},
        {"\xf0\x9f\x98", false},
        {"abc\xe2", false},
        {"\xc3" "a", false},                      // continuation replaced by ASCII
        {"\xe2\x28\xa1", false},
        {"\xf0\x9f\x28\x80", false},
        {"\xf0\x9f\x98\x28", false},
        {QByteArray(16, 'a') + "\xc3", false},    // cut right after a full ASCII block
        {QByteArray(15, 'a') + "\xe2\x82\xac" + QByteArray(16, 'b'), true},
        {QByteArray(14, 'a') + "\xf0\x9f\x98\x80" + QByteArray(14, 'b') + "\xed\xa0\x80", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isValidUtf8Text(c.bytes), c.valid) << hex(c.bytes);
        EXPECT_EQ(QByteArrayView(c.bytes).isValidUtf8(), c.valid) << "reference disagrees: " << hex(c.bytes);
    }
}

TEST(Utf8Check, SequencesAtEveryPositionOfAnAsciiRun)
{
    // Each sequence placed at every offset 0..40 of a 48-byte ASCII run (so
    // that it sits before, across and after the sixteen-byte block edges),
    // and once more as the very last bytes of the buffer.
    const QByteArray sequences[] = {
        "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\x80", "\xc0\x80", "\xed\xa0\x80",
        "\xf4\x90\x80\x80", "\xf5", "\xc3", "\xe2\x82", "\xf0\x9f\x98",
    };
    for (const QByteArray &sequence : sequences) {
        for (int at = 0; at <= 40; ++at) {
            QByteArray text(48, 'x');
            text.replace(at, sequence.size(), sequence);
            EXPECT_EQ(isValidUtf8Text(text), QByteArrayView(text).isValidUtf8()) << "at " << at << ": " << hex(text);
            const QByteArray tail = QByteArray(at, 'y') + sequence;
            EXPECT_EQ(isValidUtf8Text(tail), QByteArrayView(tail).isValidUtf8()) << "tail " << at << ": " << hex(tail);
        }
    }
}

TEST(Utf8Check, AgreesWithQtOnRandomMostlyAsciiBuffers)
{
    // Interesting bytes for the decoder: lead bytes at the edges of their
    // ranges, continuation bytes at theirs, and bytes that are never valid.
    const unsigned char sprinkled[] = {0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf,
                                       0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4,
                                       0xf5, 0xf7, 0xf8, 0xfe, 0xff};
    std::mt19937 random(20261215);
    int valid = 0, invalid = 0;
    for (int round = 0; round < 20000; ++round) {
        const int size = int(random() % 80);
        QByteArray text(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) {
            const unsigned roll = random() % 100;
            if (roll < 80)
                text[i] = char(0x20 + random() % 0x5f);
            else
                text[i] = char(sprinkled[random() % std::size(sprinkled)]);
        }
        const bool expected = QByteArrayView(text).isValidUtf8();
        (expected ? valid : invalid)++;
        ASSERT_EQ(isValidUtf8Text(text), expected) << hex(text);
    }
    // Both verdicts were exercised often enough to mean something.
    EXPECT_GT(valid, 1000);
    EXPECT_GT(invalid, 1000);
}

TEST(Utf8Check, AgreesWithQtOnRandomWellFormedTextWithOneByteChanged)
{
    // Valid text of every sequence length, then one byte replaced: finds
    // disagreements inside otherwise valid multi-byte sequences.
    const QByteArray pieces[] = {"a", "bc", " ", "\xc3\xa9", "\xdf\xbf", "\xe2\x82\xac", "\xef\xbf\xbd",
                                 "\xed\x9f\xbf", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf"};
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        QByteArray text;
        const int count = int(random() % 30);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        ASSERT_TRUE(isValidUtf8Text(text)) << hex(text);
        if (text.isEmpty())
            continue;
        text[random() % text.size()] = char(random() % 256);
        ASSERT_EQ(isValidUtf8Text(text), QByteArrayView(text).isValidUtf8()) << hex(text);
    }
}
