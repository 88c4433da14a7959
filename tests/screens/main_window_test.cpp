#include "screen_test_support.h"
#include "screens/ui_setup.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

TEST(MainWindow, OpensAsMaterialWindowTitledTavrimail)
{
    QQmlApplicationEngine engine;
    engine.load(mainWindowQmlUrl());
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    EXPECT_EQ(window->title(), QString("TAVRIMAIL"));
    EXPECT_EQ(QQuickStyle::name(), QString("Material"));

    QTest::qWait(200);  // let the first frames settle before grabbing
    const QImage shot = saveScreenshot(window, QStringLiteral("main-window"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(sampledColourCount(shot), 3) << "the window drew nothing but a background";
}

} // namespace
