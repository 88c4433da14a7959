// The light and dark themes: the brand's fixed colours, and a generated scheme
// that is coherent (readable pairs, exact tones, the seed's hue).

#include "screens/shell/tavri_mail_theme.h"
#include "screens/shell/tonal_palette.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Finds a role by its name in the theme's own list, so the tables in these tests can name colours
// as plain strings.
const TavriThemeColorRole &role(const char *name)
{
    for (const TavriThemeColorRole &r : tavriThemeColorRoles()) {
        if (QLatin1String(r.name) == QLatin1String(name))
            return r;
    }
    // A misspelt name in a table fails the test with that name instead of comparing some other
    // colour.
    throw std::logic_error(name);
}

// The packed value is 0xAARRGGBB, so comparing it checks the opacity along with the three
// channels.
QRgb argb(const TavriMailThemeData &theme, const char *name)
{
    return role(name).in(theme).rgba();
}

// Distance on the colour circle, the short way round: 350 and 10 differ by 340, which gives
// min(340, 20) = 20. The fmod lets callers pass a hue beyond 360, as adding a shift to the seed's
// hue can produce.
double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// One role with the exact value it must have in each brightness, opacity included.
struct FixedColor {
    const char *role;
    QRgb light;
    QRgb dark;
};

// The brand's surfaces and frame colours, exactly.
const FixedColor fixedColors[] = {
    {"surface", 0xFFFFFFFF, 0xFF171C1B},
    {"surfaceContainerLowest", 0xFFFFFFFF, 0xFF0D1110},
    {"surfaceContainerLow", 0xFFFBFCFD, 0xFF151A19},
    {"surfaceContainer", 0xFFF7F8FA, 0xFF1B211F},
    {"surfaceContainerHigh", 0xFFF0F3F4, 0xFF232A28},
    {"surfaceContainerHighest", 0xFFE7ECEB, 0xFF2D3633},
    {"outlineVariant", 0xFFDCE3E2, 0xFF3D4845},
    {"pageBackground", 0xFFF7F8FA, 0xFF101513},
    {"appBarBackground", 0xFFFFFFFF, 0xFF171C1B},
    {"drawerBackground", 0xFFFFFFFF, 0xFF171C1B},
    {"divider", 0xFFDCE3E2, 0xFF3D4845},
    {"cardColor", 0xFFFBFCFD, 0xFF151A19},
};

TEST(TavriMailTheme, BrandColoursAreExact)
{
    // Reads the finished themes, not the generated scheme: these values have to hold in what the
    // views get.
    const TavriMailThemeData light = tavriMailTheme(ThemeBrightness::light);
    const TavriMailThemeData dark = tavriMailTheme(ThemeBrightness::dark);
    for (const FixedColor &fixed : fixedColors) {
        SCOPED_TRACE(fixed.role);
        EXPECT_EQ(argb(light, fixed.role), fixed.light);
        EXPECT_EQ(argb(dark, fixed.role), fixed.dark);
    }
    EXPECT_EQ(light.brightness, ThemeBrightness::light);
    EXPECT_EQ(dark.brightness, ThemeBrightness::dark);
}

TEST(TavriMailTheme, AppBarForegroundIsTheSchemesTextColour)
{
    for (ThemeBrightness brightness : {ThemeBrightness::light, ThemeBrightness::dark}) {
        const TavriMailThemeData theme = tavriMailTheme(brightness);
        EXPECT_EQ(theme.appBarForeground, theme.scheme.onSurface);
    }
}

// Text and icons on their backgrounds stay readable in both brightnesses:
// at least 4.5:1 for accent pairs, 7:1 for body text on the surfaces.
TEST(TavriMailTheme, ForegroundPairsKeepTheirContrast)
{
    // The smallest contrast ratio allowed between a foreground role and the background it is drawn
    // on.
    struct Pair {
        const char *foreground;
        const char *background;
        double minimum;
    };
    const Pair pairs[] = {
        {"onPrimary", "primary", 4.5},
        {"onPrimaryContainer", "primaryContainer", 4.5},
        {"onSecondary", "secondary", 4.5},
        {"onSecondaryContainer", "secondaryContainer", 4.5},
        {"onTertiary", "tertiary", 4.5},
        {"onTertiaryContainer", "tertiaryContainer", 4.5},
        {"onError", "error", 4.5},
        {"onErrorContainer", "errorContainer", 4.5},
        {"onSurfaceVariant", "surfaceVariant", 4.5},
        {"onInverseSurface", "inverseSurface", 4.5},
        {"primary", "surface", 4.5},
        {"onSurfaceVariant", "surface", 4.5},
        {"onSurface", "surface", 7.0},
        {"onSurface", "surfaceContainerHighest", 7.0},
        {"onSurface", "pageBackground", 7.0},
        {"onSurface", "cardColor", 7.0},
    };
    for (ThemeBrightness brightness : {ThemeBrightness::light, ThemeBrightness::dark}) {
        const TavriMailThemeData theme = tavriMailTheme(brightness);
        for (const Pair &pair : pairs) {
            // The roles are resolved in the same theme, so a light foreground is never measured
            // against a dark background colour.
            const double ratio = tonal::contrastRatio(role(pair.foreground).in(theme), role(pair.background).in(theme));
            EXPECT_GE(ratio, pair.minimum) << pair.foreground << " on " << pair.background << " in "
                                           << (brightness == ThemeBrightness::light ? "light" : "dark");
        }
    }
}

// Light schemes step from light containers down to darker accents and text;
// dark schemes the other way round.
TEST(TavriMailTheme, TonesRunTheRightWayForEachBrightness)
{
    // In light the surface is white (tone 100), followed by tones 90, 40 and 10. In dark the same
    // names start near black and climb through 30 and 80 to 90, so one list serves both with the
    // comparison reversed.
    const char *orderedLightToDark[] = {"surface", "primaryContainer", "primary", "onPrimaryContainer"};
    const TavriMailThemeData light = tavriMailTheme(ThemeBrightness::light);
    const TavriMailThemeData dark = tavriMailTheme(ThemeBrightness::dark);
    // Starts at 1 because each step compares a role with the one before it; if the neighbours are
    // in order, the whole row is.
    for (size_t i = 1; i < std::size(orderedLightToDark); ++i) {
        const char *lighter = orderedLightToDark[i - 1];
        const char *darker = orderedLightToDark[i];
        EXPECT_GT(tonal::lchOf(role(lighter).in(light)).lightness, tonal::lchOf(role(darker).in(light)).lightness)
            << lighter << " / " << darker << " in light";
        EXPECT_LT(tonal::lchOf(role(lighter).in(dark)).lightness, tonal::lchOf(role(darker).in(dark)).lightness)
            << lighter << " / " << darker << " in dark";
    }
}

// The generated roles sit at their tones with their palette's hue: chroma was
// reduced to stay in sRGB instead of channels being clipped (clipping would
// shift lightness and hue).
TEST(TavriMailTheme, GeneratedRolesKeepToneAndHueInsideTheGamut)
{
    // The tone a role must have in each brightness, and how far its hue is turned from the seed's.
    // Primary, for example, is 40 in light and 80 in dark with the seed's hue; tertiary has the
    // same tones, 60 degrees further.
    struct Expected {
        const char *role;
        double lightTone;
        double darkTone;
        double hueShift;  // from the seed's hue; negative: no hue to check
    };
    const Expected expected[] = {
        {"primary", 40, 80, 0},           {"onPrimary", 100, 20, -1},
        {"primaryContainer", 90, 30, 0},  {"onPrimaryContainer", 10, 90, 0},
        {"secondary", 40, 80, 0},         {"secondaryContainer", 90, 30, 0},
        {"tertiary", 40, 80, 60},         {"tertiaryContainer", 90, 30, 60},
        {"onTertiaryContainer", 10, 90, 60},
        {"surfaceVariant", 90, 30, -1},   {"onSurfaceVariant", 30, 80, -1},
        {"outline", 50, 60, -1},          {"inverseSurface", 20, 90, -1},
        {"inversePrimary", 80, 40, 0},    {"onSurface", 10, 90, -1},
    };
    // Measured from the seed instead of written down, so the expected hues follow when the seed
    // colour changes.
    const double seedHue = tonal::lchOf(QColor::fromRgba(tavriSeedColor)).hue;
    for (ThemeBrightness brightness : {ThemeBrightness::light, ThemeBrightness::dark}) {
        // Only the scheme is filled in. The table may therefore name scheme roles only; a colour
        // kept in the theme itself, such as appBarForeground, would not be set here.
        TavriMailThemeData generated;
        generated.scheme = tavriGeneratedScheme(brightness);
        for (const Expected &e : expected) {
            const QColor color = role(e.role).in(generated);
            const tonal::Lch lch = tonal::lchOf(color);
            const double tone = brightness == ThemeBrightness::light ? e.lightTone : e.darkTone;
            SCOPED_TRACE(std::string(e.role) + (brightness == ThemeBrightness::light ? " light" : " dark"));
            // Half a tone leaves room for the rounding of colour channels, yet is far less than
            // the step between two tones in the table.
            EXPECT_NEAR(lch.lightness, tone, 0.5);
            // The hue of an almost grey colour means little: a tiny change of one channel can
            // swing it widely. So it is checked only above chroma 8, and not for rows marked -1.
            if (e.hueShift >= 0 && lch.chroma > 8) {
                EXPECT_LT(hueDistance(lch.hue, seedHue + e.hueShift), 3.0) << "hue " << lch.hue;
            }
        }
    }
}

TEST(TavriMailTheme, PrimaryIsTheSeedsTealAndClearlyColoured)
{
    const tonal::Lch seed = tonal::lchOf(QColor::fromRgba(tavriSeedColor));
    for (ThemeBrightness brightness : {ThemeBrightness::light, ThemeBrightness::dark}) {
        const tonal::Lch primary = tonal::lchOf(tavriMailTheme(brightness).scheme.primary);
        EXPECT_LT(hueDistance(primary.hue, seed.hue), 3.0);
        // The hue check alone would also accept a nearly grey primary that leans towards teal.
        EXPECT_GT(primary.chroma, 20.0);
    }
    // Light primary sits at the seed's own lightness band.
    EXPECT_NEAR(tonal::lchOf(tavriMailTheme(ThemeBrightness::light).scheme.primary).lightness, 40.0, 0.5);
}

TEST(TavriMailTheme, ErrorIsRedAndNeutralsAreNearlyGrey)
{
    for (ThemeBrightness brightness : {ThemeBrightness::light, ThemeBrightness::dark}) {
        const TavriColorScheme s = tavriGeneratedScheme(brightness);
        const tonal::Lch error = tonal::lchOf(s.error);
        // Accepts hues from 10 to 50. The chroma check after it rules out a dull colour that
        // merely falls within that range.
        EXPECT_LT(hueDistance(error.hue, 30.0), 20.0);
        EXPECT_GT(error.chroma, 30.0);
        // Takes the generated scheme, so this is about the neutrals the generator makes, not the
        // brand's fixed surfaces.
        for (const QColor &neutral : {s.surface, s.onSurface, s.inverseSurface, s.surfaceContainer})
            EXPECT_LT(tonal::lchOf(neutral).chroma, 5.0) << neutral.name().toStdString();
    }
}

TEST(TavriMailTheme, DarkDiffersFromLightInEveryColouredRole)
{
    const TavriMailThemeData light = tavriMailTheme(ThemeBrightness::light);
    const TavriMailThemeData dark = tavriMailTheme(ThemeBrightness::dark);
    // Walks the full list, so a newly added role is covered at once: it must differ between the
    // themes or join the two exceptions.
    for (const TavriThemeColorRole &r : tavriThemeColorRoles()) {
        if (QLatin1String(r.name) == QLatin1String("shadow") || QLatin1String(r.name) == QLatin1String("scrim"))
            continue;  // black in both
        EXPECT_NE(r.in(light).rgba(), r.in(dark).rgba()) << r.name;
    }
}

TEST(TavriMailTheme, EveryRoleIsListedOnceAndSet)
{
    const TavriMailThemeData theme = tavriMailTheme(ThemeBrightness::light);
    QSet<QString> names;
    for (const TavriThemeColorRole &r : tavriThemeColorRoles()) {
        // A default-constructed QColor is invalid, so this catches a role whose colour was never
        // assigned.
        EXPECT_TRUE(r.in(theme).isValid()) << r.name;
        names.insert(QLatin1String(r.name));
    }
    // The set drops repeated names, so a role listed twice makes it smaller than the list.
    EXPECT_EQ(names.size(), qsizetype(tavriThemeColorRoles().size()));
    // Pins the total at 38. Adding or removing a role means changing this number too; the
    // comparison above would not notice a role that is missing from the list.
    EXPECT_EQ(names.size(), 32 + 6);
}

TEST(TonalPalette, ColoursStayInsideSrgbAtTheMostChromaThere)
{
    // Red at a high tone cannot keep chroma 68: it is reduced to the boundary.
    const QColor reduced = tonal::colorAt(35.0, 68.0, 90.0);
    // Mind the argument order: colorAt takes hue, chroma and tone, while Lch is lightness, chroma
    // and hue. The same colour is (35, 68, 90) there and {90, 68, 35} in the last check.
    const tonal::Lch lch = tonal::lchOf(reduced);
    EXPECT_NEAR(lch.lightness, 90.0, 0.5);
    EXPECT_LT(hueDistance(lch.hue, 35.0), 3.0);
    EXPECT_LT(lch.chroma, 68.0);
    // Being below 68 is not enough, as plain grey would be too; the result must lie close to the
    // largest chroma that fits.
    EXPECT_NEAR(lch.chroma, tonal::maxChromaInGamut(90.0, 35.0), 1.5);
    // A reachable chroma is kept as asked.
    EXPECT_NEAR(tonal::lchOf(tonal::colorAt(186.9, 10.0, 50.0)).chroma, 10.0, 0.7);
    // Confirms that the colour asked for first really lies outside the gamut, so the reduction had
    // something to do.
    EXPECT_FALSE(tonal::inSrgbGamut({90.0, 68.0, 35.0}));
}

TEST(TavriThemeModeFromName, OnlyExactlyDarkIsDark)
{
    struct Case {
        std::optional<QString> name;
        TavriThemeMode mode;
    };
    // The near misses differ from "dark" only by case or by one space, so any trimming or case
    // folding of the name would turn one of them dark. An absent and an empty name both mean
    // light.
    const Case cases[] = {
        {QStringLiteral("dark"), TavriThemeMode::dark},  {QStringLiteral("light"), TavriThemeMode::light},
        {std::nullopt, TavriThemeMode::light},           {QString(), TavriThemeMode::light},
        {QStringLiteral("Dark"), TavriThemeMode::light}, {QStringLiteral(" dark"), TavriThemeMode::light},
        {QStringLiteral("dark "), TavriThemeMode::light}, {QStringLiteral("DARK"), TavriThemeMode::light},
        {QStringLiteral("system"), TavriThemeMode::light},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tavriThemeModeFromName(c.name), c.mode) << (c.name ? c.name->toStdString() : "(none)");
}

} // namespace
