// The composer through assistive technologies that do not move the pointer:
// "Anexar arquivo", a chip's "Remover …" and "Enviar" do through their
// accessibility action what a click does.

#include "harness/accessibility_tree.h"
#include "harness/forms_screen_test.h"

namespace {

// Finds a node by its accessible name and triggers its press action, with no pointer event
// involved. A missing node is reported with a dump of the tree and gives false; EXPECT is used
// because ASSERT cannot return from a function with a result.
bool pressNamed(QQuickWindow *window, const QString &name)
{
    QAccessibleInterface *node = findAccessible(window, name);
    EXPECT_NE(node, nullptr) << name.toStdString() << "\n" << readAccessibilityTree(window).dump().toStdString();
    return node && doAccessibleAction(node, QAccessibleActionInterface::pressAction());
}

TEST_F(FormsScreen, TheComposersButtonsAndChipsDoWhatAClickDoesThroughTheirAction)
{
    restoreWith({ana}, {});
    start({1100, 900});
    click(QStringLiteral("composeButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    // No field is named here: the text goes to whatever has the focus once the composer is open,
    // and sending below needs it to be the recipients.
    typeText(QStringLiteral("carla@exemplo.com"));
    typeInto(QStringLiteral("composerBody"), QStringLiteral("Até amanhã."));

    picker->fileAnswers = {{existingFile(QStringLiteral("ata.pdf")), existingFile(QStringLiteral("pauta.txt"))}};
    ASSERT_TRUE(pressNamed(window(), QStringLiteral("Anexar arquivo")));
    ASSERT_TRUE(waitFor(QStringLiteral("attachmentChip1")));

    ASSERT_TRUE(pressNamed(window(), QStringLiteral("Remover ata.pdf")));
    // The chips are renumbered after a removal: pauta.txt moves from 1 to 0, so chip 1 disappears
    // and chip 0 remains.
    EXPECT_TRUE(waitGone(QStringLiteral("attachmentChip1")));
    EXPECT_TRUE(waitFor(QStringLiteral("attachmentChip0")));

    ASSERT_TRUE(pressNamed(window(), QStringLiteral("Enviar")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sender->sends.isEmpty(); }, 3000));
}

} // namespace
