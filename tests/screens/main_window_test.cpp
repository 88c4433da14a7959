/*
 * Starts the app through the shared home-screen fixture, then checks the window's title, its Quick
 * Controls style and that a screenshot holds more than three sampled colours.
 */
#include "home_screen_harness.h"

#include <QQuickStyle>

namespace {

using MainWindow = HomeScreenTest;

TEST_F(MainWindow, OpensAsMaterialWindowTitledTavrimail)
{
    start();
    EXPECT_EQ(window()->title(), QString("TAVRIMAIL"));
    EXPECT_EQ(QQuickStyle::name(), QString("Material"));
    const QImage shot = screenshot(QStringLiteral("main-window"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(sampledColourCount(shot), 3) << "the window drew nothing but a background";
}

} // namespace
