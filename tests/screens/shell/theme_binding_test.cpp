// The theme state as QML sees it: colours and the mode bind and follow a
// change, and the singleton handed to QML stays owned by the application.

#include "screens/shell/theme_mode_store.h"
#include "screens/shell/theme_state.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MemoryThemeModeStore : public ThemeModeStore {
public:
    QCoro::Task<std::optional<QString>> readThemeMode() override { co_return std::nullopt; }
    QCoro::Task<bool> writeThemeMode(QString) override { co_return true; }
};

// Registered the way the module does it: through ThemeState::create. (A test
// URI of its own, so it never meets the application module's registration.)
void registerThemeForTests()
{
    static const int registered = qmlRegisterSingletonType<ThemeState>(
        "ThemeTest", 1, 0, "Theme", [](QQmlEngine *qml, QJSEngine *js) { return ThemeState::create(qml, js); });
    Q_UNUSED(registered);
}

const char *sampleQml = R"(
import QtQuick
import ThemeTest

Rectangle {
    color: Theme.surface
    border.color: Theme.outlineVariant
    property color text: Theme.onSurface
    property string mode: Theme.themeMode
    property bool dark: Theme.dark
    function choose(mode) { Theme.changeTheme(mode) }
}
)";

TEST(ThemeInQml, BindingsFollowAChangeMadeFromQml)
{
    registerThemeForTests();
    ThemeState state(std::make_shared<MemoryThemeModeStore>(), std::chrono::milliseconds(50));
    ThemeState::setInstance(&state);
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(sampleQml, QUrl(QStringLiteral("qrc:/theme-sample.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();

        const TavriMailThemeData light = tavriMailTheme(ThemeBrightness::light);
        const TavriMailThemeData dark = tavriMailTheme(ThemeBrightness::dark);
        EXPECT_EQ(root->property("color").value<QColor>(), light.scheme.surface);
        EXPECT_EQ(root->property("mode").toString(), QStringLiteral("light"));

        QMetaObject::invokeMethod(root.get(), "choose", Q_ARG(QVariant, QStringLiteral("dark")));
        EXPECT_EQ(root->property("mode").toString(), QStringLiteral("dark"));
        EXPECT_TRUE(root->property("dark").toBool());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.transitionRunning(); }, 5000));
        EXPECT_EQ(root->property("color").value<QColor>(), dark.scheme.surface);
        EXPECT_EQ(root->property("text").value<QColor>(), dark.scheme.onSurface);
    }
    // The engine is gone; the state it was handed is not (ASan would report a
    // double delete otherwise).
    EXPECT_TRUE(state.dark());
    ThemeState::setInstance(nullptr);
}

} // namespace
