#pragma once

// The two colour themes of the application: a third-generation Material colour
// scheme generated from the brand's seed colour (see tonal_palette.h), with the
// brand's own surface and outline colours laid over it, plus the few colours of
// the frame (page, app bar, drawer, dividers, cards) derived from the scheme.

#include <QColor>
#include <QString>

#include <optional>
#include <span>

enum class ThemeBrightness { light, dark };

enum class TavriThemeMode { light, dark };

// Dark only for exactly "dark"; light for anything else, a missing value included.
TavriThemeMode tavriThemeModeFromName(const std::optional<QString> &name);

// "dark" or "light".
QString tavriThemeModeName(TavriThemeMode mode);

// The brand's seed colour, a dark teal.
inline constexpr QRgb tavriSeedColor = 0xFF1F6F68;

struct TavriColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor shadow;
    QColor scrim;
};

struct TavriMailThemeData {
    ThemeBrightness brightness = ThemeBrightness::light;
    TavriColorScheme scheme;
    QColor pageBackground;
    QColor appBarBackground;
    QColor appBarForeground;
    QColor drawerBackground;
    QColor divider;
    QColor cardColor;
};

TavriMailThemeData tavriMailTheme(ThemeBrightness brightness);

// Every colour of a theme by its role name, for code that treats them alike
// (the animated transition, tests).
struct TavriThemeColorRole {
    const char *name;
    QColor &(*of)(TavriMailThemeData &);
    const QColor &(*in)(const TavriMailThemeData &);
};
std::span<const TavriThemeColorRole> tavriThemeColorRoles();

// The scheme generated from the seed before the brand's surfaces are laid over
// it (tavriMailTheme's starting point).
TavriColorScheme tavriGeneratedScheme(ThemeBrightness brightness);
