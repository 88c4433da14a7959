// What a person sees around the popups and in the rail: the shortcuts are in
// the tooltips and the accessible descriptions, a tooltip never stays above
// a popup that opened, an open sheet darkens the window in both themes, and
// no label of the rail is cut at the default width.

#include "harness/accessibility_tree.h"
#include "harness/home_screen_harness.h"

#include <QQuickItem>
#include <QSet>

namespace {

class TooltipsAndDim : public HomeScreenTest {
protected:
    // Two accounts are restored so that there is one besides the current account; the delete
    // confirmation test expects its tooltip on the last delete button.
    void startHome(QSize size = {1280, 800})
    {
        restoreWith({QStringLiteral("eu@example.com"), QStringLiteral("outra@example.com")},
                    {screenMessage(2, QStringLiteral("Ana"), QStringLiteral("Reunião"), QStringLiteral("Amanhã")),
                     screenMessage(1, QStringLiteral("Bia"), QStringLiteral("Relatório"), QStringLiteral("Segue"))},
                    QStringLiteral("eu@example.com"));
        start(size);
        // A recorded login is asked for because syncing() is false before the first sync too.
        QTest::qWaitFor([this] { return !home()->syncing() && !server->loginCalls.isEmpty(); }, 3000);
        QTest::qWait(50);
    }
    // Moves twice, so the pointer really changes place even if it already rested on the centre.
    // For a control 40 wide it goes to 17 and then to 20, both inside.
    void hover(const QString &name)
    {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseMove(window(), centre - QPoint(3, 0));
        QTest::mouseMove(window(), centre);
    }
    // The text of the tooltip on screen, "" when none is. Every control's
    // ToolTip attached object shares the one tooltip of the window.
    QString shownToolTip() const
    {
        // Walks the object children as well as the visual ones, because the two trees differ:
        // attached objects are found only among the former, and an item may have its visual parent
        // elsewhere. An item reached both ways is visited twice, and the set keeps its tooltip
        // from counting twice.
        QList<QObject *> pending{window()->contentItem()};
        QSet<QObject *> tips;
        while (!pending.isEmpty()) {
            QObject *object = pending.takeFirst();
            // Compared by class name because the type belongs to Qt's private headers; its
            // properties are read by name for the same reason.
            if (object->inherits("QQuickToolTipAttached"))
                if (QObject *tip = object->property("toolTip").value<QObject *>()) tips.insert(tip);
            pending.append(object->children());
            if (auto *quick = qobject_cast<QQuickItem *>(object))
                for (QQuickItem *child : quick->childItems()) pending.append(child);
        }
        for (QObject *tip : tips) {
            // A tooltip that is visible but wholly transparent cannot be seen, so it does not
            // count.
            if (tip->property("visible").toBool() && tip->property("opacity").toReal() > 0)
                return tip->property("text").toString();
        }
        return {};
    }
    // The match is exact, so a tooltip left over from the control hovered before does not end the
    // wait. An empty text waits until none is shown.
    bool waitToolTip(const QString &text, int timeoutMs = 2000) const
    {
        return QTest::qWaitFor([&] { return shownToolTip() == text; }, timeoutMs);
    }
};

struct ShortcutCase {
    const char *control;  // objectName
    QString tip;          // the tooltip shown on hover
    QString name;         // the accessible name (without the shortcut)
    QString description;  // the accessible description
};

TEST_F(TooltipsAndDim, TheShortcutsAreInTheTooltipsAndTheDescriptions)
{
    startHome();
    // Opens a message, so that the reader's reply button is there to be checked. The arguments
    // repeat those in startHome and must give the same row key.
    click(QStringLiteral("messageRow_") + MessageListModel::rowKey(
              screenMessage(2, QStringLiteral("Ana"), QStringLiteral("Reunião"), QStringLiteral("Amanhã"))));
    const ShortcutCase cases[] = {
        {"composeButton", "Escrever (Ctrl+N)", "Escrever", "Atalho: Ctrl+N"},
        {"newMessageButton", "Nova mensagem (Ctrl+N)", "Nova mensagem", "Atalho: Ctrl+N"},
        {"readerReply", "Responder (Ctrl+R)", "Responder", "Atalho: Ctrl+R"},
        {"listSearchButton", "Pesquisar (Ctrl+F)", "Pesquisar", "Atalho: Ctrl+F"},
        {"searchEntry", "Buscar emails (Ctrl+F ou /)", "Buscar emails", "Atalhos: Ctrl+F ou /"},
        {"listSyncButton", "Sincronizar (F5)", "Sincronizar", "Atalho: F5"},
    };
    // Read once, before any hovering, so the tooltips themselves are not in it. The lookup takes
    // the whole name: "Escrever (Ctrl+N)" would not be found as "Escrever".
    const AccessibilityTree tree = readAccessibilityTree(window());
    for (const ShortcutCase &c : cases) {
        SCOPED_TRACE(c.control);
        const auto node = tree.findByName(c.name);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->description, c.description);
        hover(QString::fromUtf8(c.control));
        EXPECT_TRUE(waitToolTip(c.tip)) << "shown: " << shownToolTip().toStdString();
    }
}

struct CoveredCase {
    const char *what;
    const char *opener;  // hovered, then clicked
    QString tip;
    const char *popup;
};

// Each case first proves that the tooltip is up, then opens the popup from the same spot and
// checks that the tooltip has gone and stays away.
TEST_F(TooltipsAndDim, ATooltipClosesWhenAPopupOpens)
{
    startHome();
    click(QStringLiteral("accountsEntry"));
    ASSERT_TRUE(waitOpened(QStringLiteral("accountManagerSheet")));
    const QString deleteButton = findAll(QStringLiteral("deleteAccount")).last()->objectName();
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(QStringLiteral("accountManagerSheet")));

    const CoveredCase cases[] = {
        {"account menu", "accountMenuButton", "Alternar conta", "accountMenu"},
        {"delete confirmation", "deleteAccount", "Excluir outra@example.com", "confirmationDialog"},
    };
    for (const CoveredCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The delete buttons live in the account manager, so this case opens it before looking for
        // one.
        if (QString::fromUtf8(c.opener) == QStringLiteral("deleteAccount")) {
            click(QStringLiteral("accountsEntry"));
            ASSERT_TRUE(waitOpened(QStringLiteral("accountManagerSheet")));
            // Let the sheet settle, so the hover below counts as after its opening
            // and lands where the button rests, on a loaded machine too.
            QTest::qWait(400);
        }
        QQuickItem *opener = QString::fromUtf8(c.opener) == QStringLiteral("deleteAccount")
            ? findAll(QStringLiteral("deleteAccount")).last() : item(QString::fromUtf8(c.opener));
        ASSERT_NE(opener, nullptr);
        // Kept for the click as well, so the pointer does not move between the hover and the
        // press; a move could close the tooltip by itself.
        const QPoint centre = opener->mapToScene(QPointF(opener->width() / 2, opener->height() / 2)).toPoint();
        QTest::mouseMove(window(), centre - QPoint(3, 0));
        QTest::mouseMove(window(), centre);
        // Without a tooltip on screen first, its absence later would prove nothing.
        ASSERT_TRUE(waitToolTip(c.tip, 5000));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre);
        ASSERT_TRUE(waitOpened(QString::fromUtf8(c.popup)));
        QTest::qWait(700);  // longer than the tooltip's delay
        // The pointer still rests where the opener is, so a tooltip that came back after its delay
        // would be caught here too.
        EXPECT_EQ(shownToolTip(), QString());
        screenshot(QStringLiteral("tooltip-gone-") + QString::fromUtf8(c.popup));
        // Closes the popup and any sheet below it, such as the account manager under the
        // confirmation, so the next case starts from the home screen.
        for (int i = 0; i < 3 && activeSession()->bridge()->routeCount() > 0; ++i) {
            key(Qt::Key_Escape);
            QTest::qWait(350);
        }
    }
    Q_UNUSED(deleteButton);
}

// The mean brightness (0 to 1) of the window's top band, which no bottom
// sheet covers.
double topBandBrightness(const QImage &image)
{
    double sum = 0;
    int count = 0;
    // Every third pixel in both directions is enough for a mean. An image of 1280 by 800 gives 67
    // rows of 427 samples, 28609 in all, from its top 200 lines.
    for (int y = 0; y < image.height() / 4; y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            const QColor colour = image.pixelColor(x, y);
            // The weights follow the eye's sensitivity to each colour and add up to 1, so white
            // counts as 1 and black as 0.
            sum += (0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF());
            ++count;
        }
    }
    // An empty image has no samples and gives 0 instead of a division by zero.
    return count ? sum / count : 0;
}

TEST_F(TooltipsAndDim, AnOpenSheetDarkensTheWindowInBothThemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before startHome, so that the screen starts in this theme without a click in the
        // theme sheet.
        themeStore->stored = dark ? QStringLiteral("dark") : QStringLiteral("light");
        startHome();
        QTest::qWait(400);  // the theme's transition
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const double before = topBandBrightness(screenshot(QStringLiteral("dim-none-") + theme));
        click(QStringLiteral("themeButton"));
        ASSERT_TRUE(waitOpened(QStringLiteral("themeSheet")));
        const double during = topBandBrightness(screenshot(QStringLiteral("dim-theme-sheet-") + theme));
        // Compared as a share, so one limit suits both themes: from 0.90 the mean must fall below
        // 0.72, from 0.10 below 0.08.
        EXPECT_LT(during, before * 0.8) << "mean brightness " << before << " with no sheet, " << during << " with it";
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitClosed(QStringLiteral("themeSheet")));
        // Takes the first screen down before the second theme starts its own. The test framework
        // calls TearDown again after the body, so it has to bear repeated calls.
        TearDown();
    }
}

TEST_F(TooltipsAndDim, NoLabelOfTheRailIsCutAtTheDefaultWidth)
{
    startHome({1280, 800});
    QQuickItem *rail = item(QStringLiteral("folderRail"));
    ASSERT_NE(rail, nullptr);
    QList<QQuickItem *> pending{rail};
    int labels = 0;
    while (!pending.isEmpty()) {
        QQuickItem *at = pending.takeFirst();
        // Children are queued before the item is judged. Those of a hidden item are skipped in
        // their turn, as isVisible() is false for them too.
        pending.append(at->childItems());
        if (!at->isVisible() || !at->metaObject()->indexOfProperty("truncated")) continue;
        if (at->metaObject()->indexOfProperty("truncated") < 0) continue;
        ++labels;
        EXPECT_FALSE(at->property("truncated").toBool()) << "cut: " << at->property("text").toString().toStdString();
    }
    // At least nine labels have to be met, so a walk that finds nothing cannot pass.
    EXPECT_GT(labels, 8);
    screenshot(QStringLiteral("rail-1280-light"));
}

} // namespace
