#include "text/packed_text.h"

#include <QLatin1StringView>

#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The text as Latin-1 octets in one pass, narrowing while it checks; none at
// the first character past U+00FF.
std::optional<QByteArray> narrowedToLatin1(QStringView text)
{
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    QByteArray out(n, Qt::Uninitialized);
    char *d = out.data();
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i highBytes = _mm_set1_epi16(short(0xFF00));
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 8));
        const __m128i high = _mm_and_si128(_mm_or_si128(a, b), highBytes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF)
            return std::nullopt;
        // (Every unit is at most 0xFF here, so the saturating pack keeps it.)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i) {
        if (s[i] > 0xFF)
            return std::nullopt;
        d[i] = char(s[i]);
    }
    return out;
}

} // namespace

PackedText::PackedText(const QString &text)
{
    if (std::optional<QByteArray> latin1 = narrowedToLatin1(text)) {
        latin1_ = *std::move(latin1);
    } else {
        packed_ = false;
        wide_ = text;
    }
}

QString PackedText::toString() const
{
    return packed_ ? QString::fromLatin1(latin1_) : wide_;
}

bool PackedText::equals(QStringView text) const
{
    return packed_ ? QLatin1StringView(latin1_) == text : QStringView(wide_) == text;
}
