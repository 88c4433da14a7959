/*
 * Derives the app's light and dark colours from one seed colour. The seed's hue feeds six tonal
 * palettes, a scheme function picks a tone from them for each role, and brand colours then replace
 * some of the surfaces. The window frame colours are copied last from that result, so the order of
 * steps in tavriMailTheme() matters. A table of named accessors lets other code walk over the
 * colours without knowing the fields.
 */
#include "screens/shell/tavri_mail_theme.h"

#include "screens/shell/tonal_palette.h"

#include <array>
#include <cmath>

using tonal::TonalPalette;

// Only the exact, lower-case "dark" selects dark. No stored name, an unknown one or "Dark" all
// give light, so a bad preference never fails.
TavriThemeMode tavriThemeModeFromName(const std::optional<QString> &name)
{
    return name && *name == QLatin1String("dark") ? TavriThemeMode::dark : TavriThemeMode::light;
}

// Gives the names tavriThemeModeFromName() understands, so a mode written and read back stays the
// same. Changing a string here without the other loses stored choices.
QString tavriThemeModeName(TavriThemeMode mode)
{
    return mode == TavriThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

namespace {

// The palettes of a scheme, all derived from the seed's hue. Chromas are CIELCh
// chromas; the primary keeps the seed's own colourfulness but never drops below
// a clearly coloured minimum.
struct CorePalettes {
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    // Built from a fixed hue and chroma, so errors look the same whatever the seed.
    TonalPalette error;
};

// A lower bound, not a fixed value: a seed chroma of 20 is raised to 36, while 50 stays 50.
constexpr double minimumPrimaryChroma = 36.0;
constexpr double secondaryChroma = 12.0;
constexpr double tertiaryHueShift = 60.0;
constexpr double tertiaryChroma = 20.0;
constexpr double neutralChroma = 3.0;
constexpr double neutralVariantChroma = 6.0;
constexpr double errorHue = 35.0;
constexpr double errorChroma = 68.0;

// Only hue and chroma of the seed are used. Its lightness is ignored, because each role chooses
// its own tone later, so the seed colour itself need not appear in a scheme.
CorePalettes palettesFromSeed(const QColor &seed)
{
    const tonal::Lch lch = tonal::lchOf(seed);
    const double hue = lch.hue;
    // The values follow the member order of CorePalettes; swapping two would compile and mix up
    // the colours. fmod keeps the shifted hue below 360: a seed hue of 320 gives 380, which
    // becomes 20.
    return {
        TonalPalette(hue, std::max(lch.chroma, minimumPrimaryChroma)),
        TonalPalette(hue, secondaryChroma),
        TonalPalette(std::fmod(hue + tertiaryHueShift, 360.0), tertiaryChroma),
        TonalPalette(hue, neutralChroma),
        TonalPalette(hue, neutralVariantChroma),
        TonalPalette(errorHue, errorChroma),
    };
}

// The tone of each role: accent roles, their "on" colours and containers in
// the usual pairs; surfaces and outlines from the neutral palettes.
TavriColorScheme lightScheme(const CorePalettes &p)
{
    // Accents sit at tone 40 with their text at 100, containers at 90 with text at 10. Keep the
    // two tones of a pair far apart when changing one, or the text on it becomes hard to read.
    TavriColorScheme s;
    s.primary = p.primary.tone(40);
    s.onPrimary = p.primary.tone(100);
    s.primaryContainer = p.primary.tone(90);
    s.onPrimaryContainer = p.primary.tone(10);
    s.secondary = p.secondary.tone(40);
    s.onSecondary = p.secondary.tone(100);
    s.secondaryContainer = p.secondary.tone(90);
    s.onSecondaryContainer = p.secondary.tone(10);
    s.tertiary = p.tertiary.tone(40);
    s.onTertiary = p.tertiary.tone(100);
    s.tertiaryContainer = p.tertiary.tone(90);
    s.onTertiaryContainer = p.tertiary.tone(10);
    s.error = p.error.tone(40);
    s.onError = p.error.tone(100);
    s.errorContainer = p.error.tone(90);
    s.onErrorContainer = p.error.tone(10);
    // The neutral surfaces step down from 100 for the lowest container through 98 here to 90 for
    // the highest. tavriMailTheme() later paints over these, so a change to them shows only in the
    // generated scheme.
    s.surface = p.neutral.tone(98);
    s.onSurface = p.neutral.tone(10);
    s.surfaceVariant = p.neutralVariant.tone(90);
    s.onSurfaceVariant = p.neutralVariant.tone(30);
    s.surfaceContainerLowest = p.neutral.tone(100);
    s.surfaceContainerLow = p.neutral.tone(96);
    s.surfaceContainer = p.neutral.tone(94);
    s.surfaceContainerHigh = p.neutral.tone(92);
    s.surfaceContainerHighest = p.neutral.tone(90);
    s.outline = p.neutralVariant.tone(50);
    s.outlineVariant = p.neutralVariant.tone(80);
    // The inverse roles borrow from the opposite brightness: a dark surface with light text, and
    // as inversePrimary the tone 80 that the dark scheme uses for primary.
    s.inverseSurface = p.neutral.tone(20);
    s.onInverseSurface = p.neutral.tone(95);
    s.inversePrimary = p.primary.tone(80);
    s.shadow = p.neutral.tone(0);
    s.scrim = p.neutral.tone(0);
    return s;
}

TavriColorScheme darkScheme(const CorePalettes &p)
{
    // Mirrors the light scheme: accents move to tone 80 with text at 20, containers to 30 with
    // text at 90. A role added to one scheme has to be set in the other too.
    TavriColorScheme s;
    s.primary = p.primary.tone(80);
    s.onPrimary = p.primary.tone(20);
    s.primaryContainer = p.primary.tone(30);
    s.onPrimaryContainer = p.primary.tone(90);
    s.secondary = p.secondary.tone(80);
    s.onSecondary = p.secondary.tone(20);
    s.secondaryContainer = p.secondary.tone(30);
    s.onSecondaryContainer = p.secondary.tone(90);
    s.tertiary = p.tertiary.tone(80);
    s.onTertiary = p.tertiary.tone(20);
    s.tertiaryContainer = p.tertiary.tone(30);
    s.onTertiaryContainer = p.tertiary.tone(90);
    s.error = p.error.tone(80);
    s.onError = p.error.tone(20);
    s.errorContainer = p.error.tone(30);
    s.onErrorContainer = p.error.tone(90);
    // In the dark the containers grow lighter as they rise, from 4 for the lowest to 22 for the
    // highest, the reverse of the light scheme.
    s.surface = p.neutral.tone(6);
    s.onSurface = p.neutral.tone(90);
    s.surfaceVariant = p.neutralVariant.tone(30);
    s.onSurfaceVariant = p.neutralVariant.tone(80);
    s.surfaceContainerLowest = p.neutral.tone(4);
    s.surfaceContainerLow = p.neutral.tone(10);
    s.surfaceContainer = p.neutral.tone(12);
    s.surfaceContainerHigh = p.neutral.tone(17);
    s.surfaceContainerHighest = p.neutral.tone(22);
    s.outline = p.neutralVariant.tone(60);
    s.outlineVariant = p.neutralVariant.tone(30);
    s.inverseSurface = p.neutral.tone(90);
    s.onInverseSurface = p.neutral.tone(20);
    s.inversePrimary = p.primary.tone(40);
    s.shadow = p.neutral.tone(0);
    s.scrim = p.neutral.tone(0);
    return s;
}

// The brand's own surfaces and outline, laid over the generated scheme.
void applyBrandSurfaces(TavriColorScheme &s, ThemeBrightness brightness)
{
    const bool light = brightness == ThemeBrightness::light;
    // The literals are 0xAARRGGBB, and the leading FF makes them opaque. Seven roles are replaced
    // in all; text colours, accents, surfaceVariant and outline keep their generated tones.
    s.surface = QColor::fromRgba(light ? 0xFFFFFFFF : 0xFF171C1B);
    s.surfaceContainerLowest = QColor::fromRgba(light ? 0xFFFFFFFF : 0xFF0D1110);
    s.surfaceContainerLow = QColor::fromRgba(light ? 0xFFFBFCFD : 0xFF151A19);
    s.surfaceContainer = QColor::fromRgba(light ? 0xFFF7F8FA : 0xFF1B211F);
    s.surfaceContainerHigh = QColor::fromRgba(light ? 0xFFF0F3F4 : 0xFF232A28);
    s.surfaceContainerHighest = QColor::fromRgba(light ? 0xFFE7ECEB : 0xFF2D3633);
    s.outlineVariant = QColor::fromRgba(light ? 0xFFDCE3E2 : 0xFF3D4845);
}

} // namespace

// The scheme before the brand surfaces are laid over it. The palettes are worked out anew on each
// call, and nothing is cached.
TavriColorScheme tavriGeneratedScheme(ThemeBrightness brightness)
{
    const CorePalettes palettes = palettesFromSeed(QColor::fromRgba(tavriSeedColor));
    return brightness == ThemeBrightness::light ? lightScheme(palettes) : darkScheme(palettes);
}

TavriMailThemeData tavriMailTheme(ThemeBrightness brightness)
{
    TavriMailThemeData theme;
    theme.brightness = brightness;
    theme.scheme = tavriGeneratedScheme(brightness);
    // Has to come before the frame colours below, which copy surface, surfaceContainerLow and
    // outlineVariant; done later, bars, cards and dividers would keep the generated tones.
    applyBrandSurfaces(theme.scheme, brightness);

    const TavriColorScheme &s = theme.scheme;
    // Set apart from the scheme. In light it equals the brand's surfaceContainer, in dark it is a
    // colour of its own, so changing that role does not move the page background.
    theme.pageBackground = QColor::fromRgba(brightness == ThemeBrightness::light ? 0xFFF7F8FA : 0xFF101513);
    theme.appBarBackground = s.surface;
    theme.appBarForeground = s.onSurface;
    theme.drawerBackground = s.surface;
    theme.divider = s.outlineVariant;
    theme.cardColor = s.surfaceContainerLow;
    return theme;
}

// Makes one table entry: the field's name as text, a writable accessor and a read-only one. The
// lambdas capture nothing. Because #role takes the name from the field, renaming a field also
// renames its entry.
#define SCHEME_ROLE(role)                                                                   \
    TavriThemeColorRole                                                                     \
    {                                                                                       \
        #role, [](TavriMailThemeData &t) -> QColor & { return t.scheme.role; },             \
            [](const TavriMailThemeData &t) -> const QColor & { return t.scheme.role; }     \
    }
// The same for colours that lie directly in the theme data, outside its scheme.
#define FRAME_ROLE(role)                                                                    \
    TavriThemeColorRole                                                                     \
    {                                                                                       \
        #role, [](TavriMailThemeData &t) -> QColor & { return t.role; },                    \
            [](const TavriMailThemeData &t) -> const QColor & { return t.role; }            \
    }

std::span<const TavriThemeColorRole> tavriThemeColorRoles()
{
    // Static, because the returned span only points at the array and would dangle with a local
    // one. The table holds 32 scheme roles and 6 frame roles; a new colour field is invisible to
    // users of the table until it is added here.
    static const std::array roles{
    SCHEME_ROLE(primary),
    SCHEME_ROLE(onPrimary),
    SCHEME_ROLE(primaryContainer),
    SCHEME_ROLE(onPrimaryContainer),
    SCHEME_ROLE(secondary),
    SCHEME_ROLE(onSecondary),
    SCHEME_ROLE(secondaryContainer),
    SCHEME_ROLE(onSecondaryContainer),
    SCHEME_ROLE(tertiary),
    SCHEME_ROLE(onTertiary),
    SCHEME_ROLE(tertiaryContainer),
    SCHEME_ROLE(onTertiaryContainer),
    SCHEME_ROLE(error),
    SCHEME_ROLE(onError),
    SCHEME_ROLE(errorContainer),
    SCHEME_ROLE(onErrorContainer),
    SCHEME_ROLE(surface),
    SCHEME_ROLE(onSurface),
    SCHEME_ROLE(surfaceVariant),
    SCHEME_ROLE(onSurfaceVariant),
    SCHEME_ROLE(surfaceContainerLowest),
    SCHEME_ROLE(surfaceContainerLow),
    SCHEME_ROLE(surfaceContainer),
    SCHEME_ROLE(surfaceContainerHigh),
    SCHEME_ROLE(surfaceContainerHighest),
    SCHEME_ROLE(outline),
    SCHEME_ROLE(outlineVariant),
    SCHEME_ROLE(inverseSurface),
    SCHEME_ROLE(onInverseSurface),
    SCHEME_ROLE(inversePrimary),
    SCHEME_ROLE(shadow),
    SCHEME_ROLE(scrim),
    FRAME_ROLE(pageBackground),
    FRAME_ROLE(appBarBackground),
    FRAME_ROLE(appBarForeground),
    FRAME_ROLE(drawerBackground),
    FRAME_ROLE(divider),
    FRAME_ROLE(cardColor),
    };
    return roles;
}
