/*
 * Converts between QColor and CIE LCh and finds colours of a given tone that sRGB can show. lchOf
 * goes from sRGB channels through linear light, XYZ and Lab to polar form, and linearRgbOf goes
 * the same way back as far as linear light. colorAt, which TonalPalette::tone calls, keeps hue and
 * tone and gives up chroma when the wish lies outside the gamut, taking the limit from
 * maxChromaInGamut. The luminance and contrast functions need just the sRGB decoding.
 */
#include "screens/shell/tonal_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tonal {
namespace {

// D65 reference white.
constexpr double whiteX = 0.95047;
constexpr double whiteY = 1.0;
constexpr double whiteZ = 1.08883;
// Here the cube-root curve of Lab meets its straight part near black: kappa * epsilon is 8, so
// both branches of labF give 24/116 = 6/29 at epsilon.
constexpr double epsilon = 216.0 / 24389.0;
constexpr double kappa = 24389.0 / 27.0;
// Channels this close outside [0, 1] still count as inside: the bisection
// below lands on the boundary, not exactly on it.
constexpr double gamutTolerance = 1e-7;

double toLinear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double fromLinear(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

double labF(double t)
{
    return t > epsilon ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

double labFInverse(double f)
{
    const double cube = f * f * f;
    return cube > epsilon ? cube : (116.0 * f - 16.0) / kappa;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// Linear sRGB of an LCh colour (channels may lie outside [0, 1]).
std::array<double, 3> linearRgbOf(const Lch &lch)
{
    const double a = lch.chroma * std::cos(radians(lch.hue));
    const double b = lch.chroma * std::sin(radians(lch.hue));
    // Lightness 100 gives fy = 1 and so Y = 1; lightness 0 gives 16/116, which the straight branch
    // of labFInverse turns into 0.
    const double fy = (lch.lightness + 16.0) / 116.0;
    const double x = whiteX * labFInverse(fy + a / 500.0);
    const double y = whiteY * labFInverse(fy);
    const double z = whiteZ * labFInverse(fy - b / 200.0);
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
            -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

QColor colorOf(const Lch &lch)
{
    const auto linear = linearRgbOf(lch);
    // The inner clamp cuts off what gamutTolerance lets through, before the rounding to 8 bits.
    auto channel = [](double value) { return std::clamp(fromLinear(std::clamp(value, 0.0, 1.0)), 0.0, 1.0); };
    auto byte = [&](double value) { return int(std::lround(channel(value) * 255.0)); };
    return QColor(byte(linear[0]), byte(linear[1]), byte(linear[2]));
}

} // namespace

Lch lchOf(const QColor &color)
{
    const QColor rgb = color.toRgb();
    const double r = toLinear(rgb.redF());
    const double g = toLinear(rgb.greenF());
    const double b = toLinear(rgb.blueF());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / whiteX;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / whiteY;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / whiteZ;
    const double fx = labF(x);
    const double fy = labF(y);
    const double fz = labF(z);
    const double labA = 500.0 * (fx - fy);
    const double labB = 200.0 * (fy - fz);
    double hue = std::atan2(labB, labA) * 180.0 / std::numbers::pi;
    // atan2 returns -180 to 180 degrees, so -90 becomes 270. For greys the chroma is near 0 and
    // the hue means nothing.
    if (hue < 0)
        hue += 360.0;
    return {116.0 * fy - 16.0, std::hypot(labA, labB), hue};
}

bool inSrgbGamut(const Lch &lch)
{
    const auto linear = linearRgbOf(lch);
    return std::all_of(linear.begin(), linear.end(), [](double value) {
        return value >= -gamutTolerance && value <= 1.0 + gamutTolerance;
    });
}

double maxChromaInGamut(double lightness, double hue)
{
    if (lightness <= 0.0 || lightness >= 100.0)
        return 0.0;
    double inside = 0.0;
    double outside = 200.0;  // no sRGB colour has a chroma of 200
    // Chroma 0 counts as inside and 200 as outside, and each step halves the gap, so 40 steps
    // leave about 2e-10. Returning the inside bound keeps the result on the displayable side.
    for (int step = 0; step < 40; ++step) {
        const double middle = (inside + outside) / 2.0;
        (inSrgbGamut({lightness, middle, hue}) ? inside : outside) = middle;
    }
    return inside;
}

QColor colorAt(double hue, double chroma, double tone)
{
    const double lightness = std::clamp(tone, 0.0, 100.0);
    Lch lch{lightness, chroma, hue};
    if (!inSrgbGamut(lch))
        lch.chroma = maxChromaInGamut(lightness, hue);
    return colorOf(lch);
}

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * toLinear(rgb.redF()) + 0.7152 * toLinear(rgb.greenF()) + 0.0722 * toLinear(rgb.blueF());
}

// White on black gives 1.05 / 0.05 = 21, equal colours give 1; max and min make the argument order
// irrelevant.
double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace tonal
