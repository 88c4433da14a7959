/*
 * Starts the real home screen and checks it from outside: by its window title, style and drawn
 * pixels, and by a small QML object that reads the singletons. The probe is created on the
 * session's engine, and the pointers it reports are compared with the ones the session hands out
 * in C++.
 */
#include "harness/home_screen_harness.h"

#include "screens/reader/attachment_previews.h"
#include "screens/reader/reader_hub.h"
#include "screens/shell/dialog_file_picker.h"
#include "screens/shell/forms_hub.h"

#include <QQmlComponent>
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
    // A blank window would show one or very few colours, so more than three means that controls
    // were painted.
    EXPECT_GT(sampledColourCount(shot), 3) << "the window drew nothing but a background";
}

// The views must talk to the session's own objects: a singleton that QML
// built for itself would take the views' calls and never hear the
// controller (no confirmation dialog, no message page, no composer).
TEST_F(MainWindow, QmlSingletonsAreTheSessionsObjects)
{
    start();
    // QML keeps singletons per engine, so a probe on another engine would see other instances.
    QQmlComponent component(session->engine());
    component.setData("import QtQml\nimport Tavrimail\nQtObject {\n"
                      "    property QtObject bridge: Bridge\n    property QtObject home: Home\n"
                      "    property QtObject theme: Theme\n    property QtObject reader: Reader\n"
                      "    property QtObject previews: Previews\n    property QtObject forms: Forms\n"
                      "    property QtObject pickers: Pickers\n}\n",
                      QUrl(QStringLiteral("qrc:/singletons-probe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    // create() returns null when the QML fails to load, for instance on an unregistered name; the
    // error text then says which.
    ASSERT_TRUE(probe) << component.errorString().toStdString();
    const auto inQml = [&](const char *name) { return probe->property(name).value<QObject *>(); };
    EXPECT_EQ(inQml("bridge"), session->bridge());
    EXPECT_EQ(inQml("home"), session->home());
    EXPECT_EQ(inQml("theme"), session->theme());
    EXPECT_EQ(inQml("reader"), session->reader());
    EXPECT_EQ(inQml("previews"), session->previews());
    EXPECT_EQ(inQml("forms"), session->forms());
    // Compared with null only, so this shows that the singleton exists, not which object it is.
    EXPECT_NE(inQml("pickers"), nullptr);
}

} // namespace
