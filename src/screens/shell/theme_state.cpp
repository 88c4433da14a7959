/*
 * Applies a theme mode, moves the shown colours to it, and saves or restores the choice. A user's
 * choice and a restored value both end in applyMode, which starts one animation; its values pass
 * through showProgress, which rewrites shown_ and emits colorsChanged. Only a user's choice raises
 * choices_ and is written to the store. The coroutines persist and restoreInto are started without
 * being awaited.
 */
#include "screens/shell/theme_state.h"

#include "screens/shell/theme_mode_store.h"

#include <QDebug>
#include <QJSEngine>
#include <QVariantAnimation>

#include <QCoro/QCoroTask>

QPointer<ThemeState> ThemeState::instance_;

namespace {

QColor mixed(const QColor &from, const QColor &to, double progress)
{
    auto channel = [progress](float a, float b) { return a + (b - a) * float(progress); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

// Takes the store by value so the coroutine keeps it alive even if the ThemeState is destroyed
// during the write.
QCoro::Task<void> persist(std::shared_ptr<ThemeModeStore> store, TavriThemeMode mode)
{
    try {
        QCoro::Task<bool> written = store->writeThemeMode(tavriThemeModeName(mode));
        co_await std::move(written);
    } catch (...) {
        // Not remembered; the mode still applies while the program runs.
    }
}

} // namespace

// All three colour sets start as the light theme, matching mode_; target_ and shown_ copy from_,
// so from_ has to stay declared before them.
ThemeState::ThemeState(std::shared_ptr<ThemeModeStore> store, std::chrono::milliseconds transition, QObject *parent)
    : QObject(parent),
      store_(std::move(store)),
      from_(tavriMailTheme(ThemeBrightness::light)),
      target_(from_),
      shown_(from_),
      transition_(new QVariantAnimation(this))
{
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    transition_->setDuration(int(transition.count()));
    connect(transition_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { showProgress(value.toDouble()); });
}

ThemeState::~ThemeState() = default;

void ThemeState::setInstance(ThemeState *state)
{
    instance_ = state;
}

ThemeState *ThemeState::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(instance_, "ThemeState::create", "the composition installs the theme state before loading QML");
    // A singleton returned from create would otherwise belong to the QML engine, which would
    // delete an object the C++ side owns.
    if (instance_)
        QJSEngine::setObjectOwnership(instance_, QJSEngine::CppOwnership);
    return instance_;
}

QString ThemeState::themeMode() const
{
    return tavriThemeModeName(mode_);
}

bool ThemeState::transitionRunning() const
{
    return transition_->state() == QAbstractAnimation::Running;
}

void ThemeState::changeTheme(const QString &mode)
{
    if (mode == QLatin1String("dark"))
        changeThemeMode(TavriThemeMode::dark);
    else if (mode == QLatin1String("light"))
        changeThemeMode(TavriThemeMode::light);
    else
        qWarning().noquote() << QStringLiteral("Unknown theme mode: ") + mode;
}

void ThemeState::changeThemeMode(TavriThemeMode mode)
{
    if (mode == mode_)
        return;
    ++choices_;
    applyMode(mode);
    persist(store_, mode);
}

void ThemeState::restoreTheme()
{
    restoreInto(QPointer<ThemeState>(this), store_);
}

// Runs without the caller waiting; gives up when the state is gone by the time
// the stored value arrives.
QCoro::Task<void> ThemeState::restoreInto(QPointer<ThemeState> state, std::shared_ptr<ThemeModeStore> store)
{
    // Read before the first suspension, while the caller's object surely exists; after co_await
    // the pointer may be null.
    const quint64 choicesBefore = state->choices_;
    std::optional<QString> stored;
    try {
        QCoro::Task<std::optional<QString>> read = store->readThemeMode();
        stored = co_await std::move(read);
    } catch (...) {
        co_return;  // unreadable: the theme stays as it is
    }
    // If the user picks dark while the read is pending, choices_ goes from 0 to 1 and a stored
    // light is dropped.
    if (!state || state->choices_ != choicesBefore)
        co_return;
    const TavriThemeMode restored = tavriThemeModeFromName(stored);
    if (restored != state->mode_)
        state->applyMode(restored);
}

void ThemeState::applyMode(TavriThemeMode mode)
{
    mode_ = mode;
    from_ = shown_;  // a change during a transition starts from what is on screen
    target_ = tavriMailTheme(mode == TavriThemeMode::dark ? ThemeBrightness::dark : ThemeBrightness::light);
    // Brightness is no colour role, so it switches at once instead of being mixed.
    shown_.brightness = target_.brightness;
    emit themeModeChanged();
    // start() does nothing on a running animation, so it is stopped first to run again from 0.
    transition_->stop();
    if (transition_->duration() <= 0) {
        showProgress(1.0);
        return;
    }
    transition_->start();
}

void ThemeState::showProgress(double progress)
{
    // At the end the target colours are copied exactly, free of rounding from the mix.
    for (const TavriThemeColorRole &role : tavriThemeColorRoles())
        role.of(shown_) = progress >= 1.0 ? role.in(target_) : mixed(role.in(from_), role.in(target_), progress);
    emit colorsChanged();
}
