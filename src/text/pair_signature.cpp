/*
 * Hashes neighbouring characters to one of 512 slots and marks the slot in the builder's byte
 * array, which finish() packs into the signature's words. Marks only accumulate, so one builder
 * can take many texts. addText keeps the case and the lowered variants do not, so both sides of a
 * covers() test need the same casing.
 */
#include "text/pair_signature.h"

#include "text/caseless_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Fibonacci hashing of the pair: the top nine bits of the product.
inline unsigned slotOf(std::uint32_t first, std::uint32_t second)
{
    // The shift by 23 keeps nine of the product's 32 bits, a slot from 0 to 511; another signature
    // size needs another shift.
    static_assert(PairSignature::bits == 512);
    return ((first << 16) | second) * 0x9E3779B1u >> 23;
}

const std::array<std::uint8_t, 256> &latin1LowerBytes()
{
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int c = 0; c < 256; ++c) t[c] = std::uint8_t(latin1Lower(char16_t(c)));
        return t;
    }();
    return table;
}

} // namespace

PairSignature PairSignature::of(QStringView text)
{
    PairSignatureBuilder builder;
    builder.addText(text);
    return builder.finish();
}

void PairSignatureBuilder::addText(QStringView text)
{
    const char16_t *chars = text.utf16();
    // Empty and one-character texts mark nothing, and every signature covers theirs.
    for (qsizetype i = 1; i < text.size(); ++i) seen_[slotOf(chars[i - 1], chars[i])] = 1;
}

bool PairSignatureBuilder::addLatin1Lowered(QStringView text)
{
    const char16_t *chars = text.utf16();
    const qsizetype length = text.size();
    if (length == 0) return true;
    const auto &lower = latin1LowerBytes();
    if (chars[0] > 0xFF) return false;
    std::uint32_t previous = lower[chars[0]];
    for (qsizetype i = 1; i < length; ++i) {
        const char16_t c = chars[i];
        if (c > 0xFF) return false;
        const std::uint32_t current = lower[c];
        seen_[slotOf(previous, current)] = 1;
        previous = current;
    }
    return true;
}

void PairSignatureBuilder::addLatin1Lowered(QByteArrayView latin1)
{
    // Read as unsigned so that octets from 0x80 up index the table's upper half instead of going
    // negative.
    const auto *chars = reinterpret_cast<const unsigned char *>(latin1.data());
    const qsizetype length = latin1.size();
    if (length == 0) return;
    const auto &lower = latin1LowerBytes();
    std::uint32_t previous = lower[chars[0]];
    for (qsizetype i = 1; i < length; ++i) {
        const std::uint32_t current = lower[chars[i]];
        seen_[slotOf(previous, current)] = 1;
        previous = current;
    }
}

PairSignature PairSignatureBuilder::finish() const
{
    PairSignature signature;
    for (int w = 0; w < PairSignature::words; ++w) {
        // Slot 70, for example, becomes bit 6 of word 1.
        const std::uint8_t *bytes = seen_.data() + 64 * w;
        std::uint64_t word = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (int part = 0; part < 4; ++part) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * part));
            // The comparison flags the bytes that are zero, so the mask is inverted to get the
            // marked ones. Inverting also sets the upper 16 bits, which would spill into the next
            // part's bits if not cleared.
            const unsigned set = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFFu;
            word |= std::uint64_t(set) << (16 * part);
        }
#else
        for (int b = 0; b < 64; ++b) word |= std::uint64_t(bytes[b] != 0) << b;
#endif
        signature.words_[w] = word;
    }
    return signature;
}
