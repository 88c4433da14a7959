// Texts kept as Latin-1 octets when they can be, as UTF-16 otherwise: the
// characters always come back exactly, and equality ignores nothing.

#include "text/packed_text.h"

#include <QString>

#include <gtest/gtest.h>

// Builds PackedText from a QString, from Latin-1 octets and from a deferred source, and checks
// that characters, size and equality come out alike. Storage is chosen per text: a single
// character above 0xFF makes the whole text UTF-16. A deferred text reads its source on demand,
// and the tests pass in a source that counts reads and can fail. The order of calls matters there,
// since latin1() keeps what it read while toString() and readOctets() read afresh.
TEST(PackedText, KeepsEveryTextExactlyAndPacksOnlyLatin1)
{
    struct Case {
        QString text;
        bool packed;
    };
    const Case cases[] = {
        {QString(), true},
        {QStringLiteral("Subject: oi\r\n\r\ncorpo"), true},
        {QString::fromLatin1("\x00\x01\x7f\x80\xa0\xe9\xff", 7), true},
        {QStringLiteral("Sem conteúdo bruto disponível."), true},
        {QStringLiteral("pre\u0100"), false},        // the first character past Latin-1
        {QStringLiteral("preço € 10"), false},
        {QStringLiteral("emoji \U0001F600 fim"), false},
        {QString(QChar(0xD800)) + QStringLiteral("x"), false},  // a lone surrogate
    };
    for (const Case &c : cases) {
        const PackedText packed(c.text);
        EXPECT_EQ(packed.isPacked(), c.packed) << c.text.toStdString();
        EXPECT_EQ(packed.toString(), c.text) << c.text.toStdString();
        // Size counts UTF-16 units, not code points or octets: the emoji row has 12, two of them
        // the surrogate pair.
        EXPECT_EQ(packed.size(), c.text.size());
        EXPECT_EQ(packed.isEmpty(), c.text.isEmpty());
        EXPECT_TRUE(packed == c.text);
        EXPECT_TRUE(packed == PackedText(c.text));
        EXPECT_FALSE(packed != c.text);
        if (c.packed)
            EXPECT_EQ(packed.latin1().size(), c.text.size());
    }
}

TEST(PackedText, OneCharacterPastLatin1AnywhereKeepsTheTextWide)
{
    // At every offset of texts that span several sixteen-character blocks,
    // and the highest Latin-1 character at the same places for contrast.
    for (const qsizetype size : {1, 15, 16, 17, 33, 50}) {
        for (qsizetype at = 0; at < size; ++at) {
            // 0x8000 and 0xFFFF are negative when read as signed 16-bit numbers, so a signed
            // comparison with 0xFF would take them for Latin-1.
            for (const char16_t c : {char16_t(0xFF), char16_t(0x100), char16_t(0x8000), char16_t(0xFFFF)}) {
                QString text(size, QLatin1Char('a'));
                text[at] = QChar(c);
                const PackedText packed(text);
                EXPECT_EQ(packed.isPacked(), c == 0xFF) << size << " " << at << " " << int(c);
                EXPECT_EQ(packed.toString(), text) << size << " " << at << " " << int(c);
            }
        }
    }
}

TEST(PackedText, TextsThatDifferInOneCharacterAreNotEqual)
{
    const QString base = QStringLiteral("Subject: a\n\nb");
    const PackedText packed(base);
    EXPECT_FALSE(packed == QStringLiteral("Subject: a\n\nc"));
    EXPECT_FALSE(packed == PackedText(QStringLiteral("Subject: a\n\nb ")));
    // The same characters but one that cannot be packed.
    EXPECT_FALSE(PackedText(base + QChar(0x100)) == packed);
    EXPECT_FALSE(PackedText(base + QChar(0x100)) == base + QChar(0x101));
    // Latin-1 octets are characters, never bytes of UTF-8.
    EXPECT_FALSE(PackedText(QStringLiteral("é")) == QString::fromLatin1("\xc3\xa9"));
}

TEST(PackedText, CopiesShareTheirCharacters)
{
    const PackedText original(QStringLiteral("Subject: a\n\nb"));
    const PackedText copy = original;
    EXPECT_EQ(copy.identity(), original.identity());
    // Identity follows the shared storage and not the content: a text built anew from the same
    // characters is equal but has another identity.
    EXPECT_NE(PackedText(original.toString()).identity(), original.identity());
}

namespace {

// Octets "kept elsewhere": counts its reads, and can be made unreadable.
class CountedOctets : public DeferredOctets {
public:
    explicit CountedOctets(QByteArray octets) : octets_(std::move(octets)) {}
    qsizetype size() const override { return octets_.size(); }
    std::optional<QByteArray> read() const override
    {
        // Counted before the outcome is decided, so a failed attempt is a read too.
        ++reads;
        return readable ? std::optional<QByteArray>(octets_) : std::nullopt;
    }
    // Mutable because read() is const; the test keeps its own pointer to the source and so sees
    // the count change.
    mutable int reads = 0;
    bool readable = true;

private:
    QByteArray octets_;
};

} // namespace

TEST(PackedText, ADeferredTextReadsAsTheTextItStandsFor)
{
    const QByteArray octets("Subject: ol\xe1\n\ncorpo", 20);
    auto source = std::make_shared<CountedOctets>(octets);
    const PackedText deferred = PackedText::deferred(source);
    const PackedText held = PackedText::fromLatin1(octets);
    EXPECT_TRUE(deferred.isDeferred());
    EXPECT_TRUE(deferred.isPacked());
    EXPECT_EQ(deferred.size(), octets.size());
    EXPECT_EQ(source->reads, 0) << "nothing is read until asked for";

    // The count of two below belongs to these two calls alone, so a comparison or latin1() must
    // not be moved in front of them.
    EXPECT_EQ(deferred.toString(), held.toString());
    EXPECT_EQ(deferred.readOctets(), octets);
    EXPECT_EQ(source->reads, 2) << "toString and readOctets read afresh, keeping nothing";

    EXPECT_EQ(deferred, held);
    EXPECT_EQ(held, deferred);
    EXPECT_EQ(deferred, held.toString());
    EXPECT_NE(deferred, PackedText::fromLatin1(QByteArray("Subject: ol\xe1\n\ncorpa", 20)));
    EXPECT_EQ(deferred.latin1(), QByteArrayView(octets));
    // Taken after the first latin1(), so that only the second call is measured; how many reads the
    // comparisons above made is left open.
    const int readsSoFar = source->reads;
    EXPECT_EQ(deferred.latin1(), QByteArrayView(octets));
    EXPECT_EQ(source->reads, readsSoFar) << "latin1 keeps what it read once";

    const PackedText copy = deferred;
    EXPECT_EQ(copy.identity(), deferred.identity());
    EXPECT_NE(PackedText::deferred(source).identity(), deferred.identity());
    EXPECT_FALSE(PackedText::deferred(std::make_shared<CountedOctets>(QByteArray())).isDeferred())
        << "an empty text is never deferred";
}

TEST(PackedText, ADeferredTextThatCannotBeReadBackSaysSo)
{
    auto source = std::make_shared<CountedOctets>(QByteArray("From: a\n\nb"));
    source->readable = false;
    const PackedText deferred = PackedText::deferred(source);
    EXPECT_EQ(deferred.readOctets(), std::nullopt);
    // toString() has no way to report the failure: it gives an empty string while size() still
    // says 10. A caller who must tell an unreadable text from an empty one has to ask
    // readOctets().
    EXPECT_EQ(deferred.toString(), QString());
    EXPECT_EQ(deferred.size(), 10) << "the size stays the one it stood for";
}
