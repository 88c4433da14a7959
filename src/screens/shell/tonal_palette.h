#pragma once

// Tonal palettes in CIE LCh(ab) (D65): a palette is a hue and a wanted chroma;
// its tone T is the colour of lightness L* = T with that hue and the wanted
// chroma, or the most chroma the sRGB gamut allows at that lightness and hue.
// Reducing chroma instead of clipping channels keeps tone and hue exact, which
// is what makes tone pairs (40 on 100, 80 on 20 …) keep their contrast.

#include <QColor>

namespace tonal {

struct Lch {
    double lightness = 0;  // L*, 0 … 100
    double chroma = 0;
    double hue = 0;        // degrees, 0 … 360
};

Lch lchOf(const QColor &color);

// Whether the colour lies inside the sRGB cube (no channel clipped).
bool inSrgbGamut(const Lch &lch);

// The most chroma sRGB can show at this lightness and hue.
double maxChromaInGamut(double lightness, double hue);

// The colour of lightness `tone`, hue `hue` and `chroma`, reduced as far as
// needed to lie inside sRGB.
QColor colorAt(double hue, double chroma, double tone);

// Relative luminance (WCAG) and the contrast ratio of two colours (1 … 21).
double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &a, const QColor &b);

class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
    QColor tone(double tone) const { return colorAt(hue_, chroma_, tone); }
    double hue() const { return hue_; }
    double chroma() const { return chroma_; }

private:
    double hue_;
    double chroma_;
};

} // namespace tonal
