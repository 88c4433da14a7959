#pragma once

// The application's theme as QML sees it: the singleton `Theme` of the module
// `Tavrimail`. It holds the current mode (light until a stored choice is
// restored), remembers a new choice, and exposes every colour role of the
// current theme; after a change the colours move from the old theme to the new
// one over the transition time, so views simply bind `Theme.surface` & co.

#include "screens/shell/tavri_mail_theme.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class QJSEngine;
class QQmlEngine;
class QVariantAnimation;
class ThemeModeStore;

class ThemeState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY themeModeChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor error READ error NOTIFY colorsChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY colorsChanged)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY colorsChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY colorsChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY colorsChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY colorsChanged)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor appBarBackground READ appBarBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor appBarForeground READ appBarForeground NOTIFY colorsChanged)
    Q_PROPERTY(QColor drawerBackground READ drawerBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY colorsChanged)
    Q_PROPERTY(QColor cardColor READ cardColor NOTIFY colorsChanged)
public:
    static constexpr std::chrono::milliseconds defaultTransition{250};

    explicit ThemeState(std::shared_ptr<ThemeModeStore> store,
                        std::chrono::milliseconds transition = defaultTransition,
                        QObject *parent = nullptr);
    ~ThemeState() override;

    // The instance QML gets as `Theme`; the composition installs it before
    // loading QML (and clears it before destroying the instance).
    static void setInstance(ThemeState *state);
    static ThemeState *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    TavriThemeMode mode() const { return mode_; }
    QString themeMode() const;
    bool dark() const { return mode_ == TavriThemeMode::dark; }

    // The theme of the current mode (what the colours arrive at).
    const TavriMailThemeData &theme() const { return target_; }
    // The colours shown right now (between two themes during a transition).
    const TavriMailThemeData &shownColors() const { return shown_; }
    bool transitionRunning() const;

    // "light" or "dark": applies the mode at once and remembers it without
    // waiting; the current mode again does nothing at all.
    Q_INVOKABLE void changeTheme(const QString &mode);
    void changeThemeMode(TavriThemeMode mode);

    // Reads the remembered mode without waiting and applies it when it arrives,
    // unless this object is gone by then or the user has chosen a mode in the
    // meantime; the value read is never written back.
    void restoreTheme();

    QColor primary() const { return shown_.scheme.primary; }
    QColor onPrimary() const { return shown_.scheme.onPrimary; }
    QColor primaryContainer() const { return shown_.scheme.primaryContainer; }
    QColor onPrimaryContainer() const { return shown_.scheme.onPrimaryContainer; }
    QColor secondary() const { return shown_.scheme.secondary; }
    QColor onSecondary() const { return shown_.scheme.onSecondary; }
    QColor secondaryContainer() const { return shown_.scheme.secondaryContainer; }
    QColor onSecondaryContainer() const { return shown_.scheme.onSecondaryContainer; }
    QColor tertiary() const { return shown_.scheme.tertiary; }
    QColor onTertiary() const { return shown_.scheme.onTertiary; }
    QColor tertiaryContainer() const { return shown_.scheme.tertiaryContainer; }
    QColor onTertiaryContainer() const { return shown_.scheme.onTertiaryContainer; }
    QColor error() const { return shown_.scheme.error; }
    QColor onError() const { return shown_.scheme.onError; }
    QColor errorContainer() const { return shown_.scheme.errorContainer; }
    QColor onErrorContainer() const { return shown_.scheme.onErrorContainer; }
    QColor surface() const { return shown_.scheme.surface; }
    QColor onSurface() const { return shown_.scheme.onSurface; }
    QColor surfaceVariant() const { return shown_.scheme.surfaceVariant; }
    QColor onSurfaceVariant() const { return shown_.scheme.onSurfaceVariant; }
    QColor surfaceContainerLowest() const { return shown_.scheme.surfaceContainerLowest; }
    QColor surfaceContainerLow() const { return shown_.scheme.surfaceContainerLow; }
    QColor surfaceContainer() const { return shown_.scheme.surfaceContainer; }
    QColor surfaceContainerHigh() const { return shown_.scheme.surfaceContainerHigh; }
    QColor surfaceContainerHighest() const { return shown_.scheme.surfaceContainerHighest; }
    QColor outline() const { return shown_.scheme.outline; }
    QColor outlineVariant() const { return shown_.scheme.outlineVariant; }
    QColor inverseSurface() const { return shown_.scheme.inverseSurface; }
    QColor onInverseSurface() const { return shown_.scheme.onInverseSurface; }
    QColor inversePrimary() const { return shown_.scheme.inversePrimary; }
    QColor shadow() const { return shown_.scheme.shadow; }
    QColor scrim() const { return shown_.scheme.scrim; }
    QColor pageBackground() const { return shown_.pageBackground; }
    QColor appBarBackground() const { return shown_.appBarBackground; }
    QColor appBarForeground() const { return shown_.appBarForeground; }
    QColor drawerBackground() const { return shown_.drawerBackground; }
    QColor divider() const { return shown_.divider; }
    QColor cardColor() const { return shown_.cardColor; }

signals:
    void themeModeChanged();
    void colorsChanged();

private:
    static QCoro::Task<void> restoreInto(QPointer<ThemeState> state, std::shared_ptr<ThemeModeStore> store);
    void applyMode(TavriThemeMode mode);
    void showProgress(double progress);

    std::shared_ptr<ThemeModeStore> store_;
    TavriThemeMode mode_ = TavriThemeMode::light;
    // Choices made by the user so far: a restore that reads the value from
    // before a choice made meanwhile does not undo that choice.
    quint64 choices_ = 0;
    TavriMailThemeData from_;
    TavriMailThemeData target_;
    TavriMailThemeData shown_;
    QVariantAnimation *transition_ = nullptr;

    static QPointer<ThemeState> instance_;
};
