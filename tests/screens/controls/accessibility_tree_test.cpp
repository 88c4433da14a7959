// The in-process accessibility reader on a small sample: named controls are in
// the tree with their names, icon glyphs are not, a password field is marked.

#include "harness/accessibility_tree.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const char *sampleQml = R"(
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 320
    height: 240
    visible: true
    Column {
        Button {
            Accessible.name: "Excluir conta"
            contentItem: Row {
                MaterialIcon { name: "delete_outline" }
                Label { text: "Excluir"; Accessible.ignored: true }
            }
        }
        MaterialIcon { name: "mail" }
        TextField {
            echoMode: TextInput.Password
            text: "segredo"
            Accessible.name: "Senha"
        }
        Label { text: "Caixa de entrada" }
    }
}
)";

// The sample is placed beside MaterialIcon.qml in the resources, so it uses
// the real component through its own directory, wherever the views live.
QUrl sampleUrlBesideMaterialIcon()
{
    QDirIterator it(QStringLiteral(":/"), {QStringLiteral("MaterialIcon.qml")}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    const QString directory = QFileInfo(it.next()).path();  // ":/…"
    return QUrl(QStringLiteral("qrc") + directory + QStringLiteral("/accessibility-sample.qml"));
}

TEST(AccessibilityTree, NamedControlsAreThereAndIconGlyphsAreNot)
{
    QAccessible::setActive(true);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    const QUrl url = sampleUrlBesideMaterialIcon();
    ASSERT_FALSE(url.isEmpty()) << "MaterialIcon.qml is not in the resources";
    component.setData(sampleQml, url);
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    const AccessibilityTree tree = readAccessibilityTree(window);
    SCOPED_TRACE(tree.dump().toStdString());

    const auto button = tree.findByName(QStringLiteral("Excluir conta"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role, QAccessible::Button);
    EXPECT_TRUE(tree.findByName(QStringLiteral("Caixa de entrada")));

    EXPECT_FALSE(tree.containsText(QStringLiteral("delete_outline")));
    EXPECT_FALSE(tree.containsText(QStringLiteral("mail")));

    EXPECT_EQ(tree.withRole(QAccessible::EditableText).size(), 1);
    const AccessibleNode field = tree.withRole(QAccessible::EditableText).first();
    EXPECT_TRUE(field.password);
    // Qt 6.4 hands a password field's typed text out through the text
    // interface. The reader sees it there, so a screen test can tell whether
    // a screen keeps the real password away from assistive technologies.
    EXPECT_TRUE(tree.containsText(QStringLiteral("segredo")));
}

} // namespace
