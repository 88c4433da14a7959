// Screenshots of the home screen for review: with mail at three widths in
// both themes, the narrow drawer, and the sheets.

#include "harness/home_screen_harness.h"

namespace {

// Twelve inbox messages with uids 200 down to 189, hence times from 09:20 to 09:09, plus one in
// spam. Senders and subjects repeat after six, so messages 0 and 6 differ only in uid, address and
// time.
QList<MailMessage> reviewMail()
{
    QList<MailMessage> messages;
    const QStringList senders = {QStringLiteral("Ana Souza"), QStringLiteral("Bruno Lima"), QStringLiteral("Carla Dias"),
                                 QStringLiteral("Equipe Tavri"), QStringLiteral("Diego"), QStringLiteral("Fernanda Alves")};
    const QStringList subjects = {QStringLiteral("Reunião de planejamento na segunda"), QStringLiteral("Relatório mensal"),
                                  QStringLiteral("Fotos da viagem"), QStringLiteral("Bem-vindo ao TAVRIMAIL"),
                                  QStringLiteral("Orçamento aprovado"), QStringLiteral("Convite: aniversário")};
    for (int i = 0; i < 12; ++i) {
        MailMessage m = screenMessage(200 - i, senders[i % senders.size()], subjects[i % subjects.size()],
                                      QStringLiteral("Olá! Seguem os detalhes que combinamos ontem, com a pauta e os "
                                                     "próximos passos para a semana."),
                                      FolderNames::inbox, i % 3 == 0);
        // Attachments fall on messages 1, 5 and 9, unread marks on 0, 3, 6 and 9, so message 9
        // shows both together.
        if (i % 4 == 1) m.attachmentNames = {QStringLiteral("documento.pdf")};
        messages.append(m);
    }
    messages.append(screenMessage(50, QStringLiteral("Loja"), QStringLiteral("Oferta"), QStringLiteral("Desconto"),
                                  FolderNames::spam));
    return messages;
}

class HomeScreenshots : public HomeScreenTest {};

TEST_F(HomeScreenshots, HomeWithMailAtThreeWidthsInBothThemes)
{
    restoreWith({QStringLiteral("ana.souza@example.com")}, reviewMail());
    start({1280, 800});
    // Keeps the progress of the first synchronisation out of the pictures. The result is not
    // asserted: after three seconds the pictures are taken anyway.
    QTest::qWaitFor([this] { return !home()->syncing(); }, 3000);
    for (const bool dark : {false, true}) {
        session->theme()->changeTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // One width for each layout: rail in the row, app bar with reader pane, and app bar with
        // the list alone.
        for (const int width : {1280, 800, 600}) {
            resize(width);
            const QString name = QStringLiteral("home-%1-%2").arg(width).arg(dark ? "dark" : "light");
            const QImage shot = screenshot(name);
            // A window that drew nothing yields one or two colours, so more than eight shows that
            // real content was painted.
            EXPECT_GT(sampledColourCount(shot), 8) << name.toStdString();
        }
    }
    // The loop ended with the dark theme, which is why the remaining pictures are named dark.
    resize(600);
    click(QStringLiteral("drawerButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("railDrawer")));
    screenshot(QStringLiteral("drawer-600-dark"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(QStringLiteral("railDrawer")));
    resize(1280);
    click(QStringLiteral("themeButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("themeSheet")));
    screenshot(QStringLiteral("theme-sheet-1280-dark"));
}

TEST_F(HomeScreenshots, EmptyStatesInBothThemes)
{
    restoreWith({QStringLiteral("ana.souza@example.com")}, {});
    start({1280, 800});
    QTest::qWaitFor([this] { return !home()->syncing(); }, 3000);
    // Selected through the state object, so no drawer or rail click is needed.
    home()->selectFolder(FolderNames::trash);
    screenshot(QStringLiteral("empty-trash-1280-light"));
    session->theme()->changeTheme(QStringLiteral("dark"));
    resize(600);
    screenshot(QStringLiteral("empty-trash-600-dark"));
}

} // namespace
