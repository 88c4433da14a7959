#pragma once

// A small summary of which pairs of neighbouring characters (UTF-16 code
// units) occur in some texts, for ruling out quickly that they contain a
// given string: a text containing the string contains each of its pairs. The
// pairs are hashed into 512 bits, so a summary may cover a string the texts
// do not contain, but never fails to cover one they do. Pairs never span two
// texts added separately.

#include <QByteArrayView>
#include <QStringView>

#include <array>
#include <cstdint>

class PairSignature {
public:
    static constexpr int bits = 512;

    // The pairs of `text` itself.
    static PairSignature of(QStringView text);
    // Every pair: stands for texts not summed up yet.
    static PairSignature full()
    {
        PairSignature all;
        all.words_.fill(~std::uint64_t(0));
        return all;
    }

    // Whether every pair of `other` is among these.
    bool covers(const PairSignature &other) const
    {
        std::uint64_t missing = 0;
        for (int w = 0; w < words; ++w) missing |= other.words_[w] & ~words_[w];
        return missing == 0;
    }

    bool operator==(const PairSignature &) const = default;

private:
    friend class PairSignatureBuilder;
    static constexpr int words = bits / 64;
    std::array<std::uint64_t, words> words_{};
};

// Gathers the pairs of several texts into one signature.
class PairSignatureBuilder {
public:
    void addText(QStringView text);
    // Adds the pairs of the Latin-1 lower case of `text` (latin1Lower of each
    // character) and answers true; false when the text has a character above
    // Latin-1 (some pairs may have been added then).
    bool addLatin1Lowered(QStringView text);
    // The same for text held as Latin-1 octets: the same pairs as the
    // characters' own text gives.
    void addLatin1Lowered(QByteArrayView latin1);
    PairSignature finish() const;

private:
    // One byte per bit of the signature: setting bytes leaves the loop over
    // the characters free of read-modify-write chains.
    std::array<std::uint8_t, PairSignature::bits> seen_{};
};
