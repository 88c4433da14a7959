// The account manager's state: its rows and tiles as they were when it
// opened, and that each action reaches the controller and closes the sheet
// when it should.

#include "harness/form_fakes.h"
#include "screens/accounts/account_manager_state.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

const QString ana = QStringLiteral("ana@example.com");
// The capitals matter: this exact spelling is handed to the fakes and to chooseAccount, and it is
// expected back unchanged as the active account.
const QString bruno = QStringLiteral("Bruno@Example.com");

struct ManagerFixture : ::testing::Test {
    FormHarness h;
    // Declared after the harness, so it is destroyed before the services it was built from.
    std::unique_ptr<AccountManagerState> manager;
    int closeRequests = 0;

    // Builds a fresh manager from the harness as it stands now. A second call destroys the earlier
    // manager and its connection with it, but closeRequests is not reset and keeps counting across
    // both.
    void open()
    {
        manager = std::make_unique<AccountManagerState>(h.services());
        QObject::connect(manager.get(), &AccountManagerState::closeRequested, [this] { ++closeRequests; });
    }
};

} // namespace

TEST(FirstGrapheme, TakesOneUserPerceivedCharacterUpperCased)
{
    EXPECT_EQ(firstGraphemeUpper(QStringLiteral("ana@x.com")), QStringLiteral("A"));
    EXPECT_EQ(firstGraphemeUpper(QStringLiteral("élise@x.com")), QStringLiteral("É"));
    // e + combining acute accent: one grapheme of two code units.
    EXPECT_EQ(firstGraphemeUpper(QStringLiteral("e\u0301lise@x.com")), QStringLiteral("E\u0301"));
    // An emoji outside the BMP stays whole.
    EXPECT_EQ(firstGraphemeUpper(QString::fromUtf8("\xF0\x9F\x98\x80@x.com")), QString::fromUtf8("\xF0\x9F\x98\x80"));
    // Without a first character there is nothing to take, so an empty address gives an empty
    // initial.
    EXPECT_EQ(firstGraphemeUpper(QString()), QString());
}

TEST_F(ManagerFixture, RowsMarkOnlyTheExactActiveAddress)
{
    // The third argument makes the second account active, so a manager that simply marked the
    // first row would fail here.
    h.restoreAccounts({ana, bruno}, {}, bruno);
    open();
    const QVariantList rows = manager->rows();
    // An assertion, because the rows are indexed below and a shorter list would be read out of
    // range.
    ASSERT_EQ(rows.size(), 2);
    const QVariantMap first = rows[0].toMap();
    const QVariantMap second = rows[1].toMap();
    EXPECT_EQ(first.value("address").toString(), ana);
    EXPECT_EQ(first.value("initial").toString(), QStringLiteral("A"));
    EXPECT_FALSE(first.value("active").toBool());
    EXPECT_EQ(first.value("subtitle").toString(), QStringLiteral("Alternar para esta conta"));
    EXPECT_EQ(second.value("initial").toString(), QStringLiteral("B"));
    EXPECT_TRUE(second.value("active").toBool());
    EXPECT_EQ(second.value("subtitle").toString(), QStringLiteral("Conta ativa"));
}

// The manager copies cache place and period when it is constructed. Later controller changes show
// only in a newly built manager.
TEST_F(ManagerFixture, TilesShowTheCachePlaceAndThePeriodOfTheMomentItOpened)
{
    h.restoreAccounts({ana});
    open();
    EXPECT_EQ(manager->cacheSubtitle(), QStringLiteral("Padrão do aplicativo"));
    EXPECT_EQ(manager->cacheDialogText(), QStringLiteral("O cache está no local padrão do aplicativo."));
    EXPECT_EQ(manager->syncPeriodLabel(), syncPeriodLabel(MailSyncPeriod::lastWeek));
    // The index follows the order of the period labels: the last week is 0, the last year is 2 and
    // everything is 3, which makes the four labels counted below.
    EXPECT_EQ(manager->syncPeriodIndex(), 0);
    EXPECT_EQ(manager->syncPeriodLabels().size(), 4);

    // Both settings change behind the back of the open manager, through the controller itself.
    runTask(h.controller->changeCacheDirectory(QStringLiteral("/dados/cache")));
    runTask(h.controller->changeSyncPeriod(MailSyncPeriod::lastYear));
    EXPECT_EQ(manager->cacheSubtitle(), QStringLiteral("Padrão do aplicativo"));  // not rebuilt while open
    open();
    EXPECT_EQ(manager->cacheSubtitle(), QStringLiteral("/dados/cache"));
    EXPECT_EQ(manager->cacheDialogText(), QStringLiteral("/dados/cache"));
    EXPECT_EQ(manager->syncPeriodIndex(), 2);
}

TEST_F(ManagerFixture, TappingTheActiveRowDoesNothingAndAnotherClosesThenSwitches)
{
    h.restoreAccounts({ana, bruno});
    open();
    // No active account was named when restoring, and the first one takes that role, so this tap
    // is on the active row.
    manager->chooseAccount(ana);
    EXPECT_EQ(closeRequests, 0);

    // The value -1 stands for "no state change seen yet". Only the first change stores the count
    // of close requests: 1 if the sheet was asked to close before the switch, 0 if the switch came
    // first.
    int closesBeforeSwitch = -1;
    QObject::connect(h.controller.get(), &MailboxController::stateChanged,
                     [&] { if (closesBeforeSwitch < 0) closesBeforeSwitch = closeRequests; });
    manager->chooseAccount(bruno);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(closesBeforeSwitch, 1);
    EXPECT_EQ(h.state().activeAccount, std::optional<QString>(bruno));
}

TEST_F(ManagerFixture, AddingClosesTheSheetAndOpensTheFormAfterTheFrame)
{
    h.restoreAccounts({ana});
    open();
    manager->addAccount();
    EXPECT_EQ(closeRequests, 1);
    // The close request is immediate, but the form waits for the end of the frame, so the two
    // sheets do not overlap.
    EXPECT_TRUE(h.screen.accountSheets.isEmpty());
    h.screen.finishFrame();
    // The single entry holds no address: the form was opened for a new account, not for an
    // existing one.
    EXPECT_EQ(h.screen.accountSheets, (QList<std::optional<QString>>{std::nullopt}));

    // Not when the home screen went meanwhile.
    open();
    manager->addAccount();
    // The home screen goes away between the request and the end of the frame. The pending opening
    // must check for that when it runs, not when it was queued, so the count stays at 1.
    h.screen.shown = false;
    h.screen.finishFrame();
    EXPECT_EQ(h.screen.accountSheets.size(), 1);
}

TEST_F(ManagerFixture, DeletingClosesTheSheetOnlyWhenConfirmed)
{
    h.restoreAccounts({ana, bruno});
    open();
    // The answer is set before the call, because the fake screen gives it while deleteAccount is
    // running.
    h.screen.confirmationAnswer = false;
    manager->deleteAccount(bruno);
    EXPECT_EQ(closeRequests, 0);
    EXPECT_EQ(h.state().accounts.size(), 2);
    // The question is asked even though the answer is no. The size is asserted first because the
    // entry is read next.
    ASSERT_EQ(h.screen.confirmations.size(), 1);
    EXPECT_EQ(h.screen.confirmations[0].title, QStringLiteral("Excluir conta deste aplicativo?"));

    h.screen.confirmationAnswer = true;
    manager->deleteAccount(bruno);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(h.state().accounts, QStringList{ana});
}

// Unlike the account actions, a period choice closes the topmost route through the screen, so
// closedRoutes is counted here and not closeRequests.
TEST_F(ManagerFixture, ChoosingAPeriodAlsoTheSameOneSavesClosesTheTopmostRouteAndSynchronises)
{
    h.restoreAccounts({ana});
    open();
    // Index 0 is already in force, yet the choice is not skipped: it still saves, closes and
    // starts a synchronisation.
    manager->chooseSyncPeriod(0);  // the current one
    EXPECT_EQ(h.screen.closedRoutes, 1);
    EXPECT_FALSE(h.storage->persisted.isEmpty());
    EXPECT_EQ(h.server->loginCalls.size(), 2);  // inbox and spam
    manager->chooseSyncPeriod(3);
    EXPECT_EQ(h.state().syncPeriod, MailSyncPeriod::all);
    // Valid indexes run from 0 to 3. An index outside them is ignored entirely, so closedRoutes
    // stays at 2, one for each of the two valid choices.
    manager->chooseSyncPeriod(7);  // no such line
    EXPECT_EQ(h.screen.closedRoutes, 2);
}

TEST_F(ManagerFixture, TheCacheDialogsAnswersReachTheController)
{
    h.restoreAccounts({ana});
    open();
    manager->useDefaultCacheDirectory();
    EXPECT_EQ(h.screen.snackTexts().last(), QStringLiteral("Cache salvo no local padrão do aplicativo."));

    // The answers are used up one per call, in this order: cancelled, only spaces, and a path with
    // spaces around it.
    h.picker->directoryAnswers = {std::nullopt, QStringLiteral("   "), QStringLiteral(" /dados/novo ")};
    manager->selectCacheDirectory();  // cancelled
    manager->selectCacheDirectory();  // blank
    // Neither a cancelled nor a blank answer gets as far as the check whether the directory can be
    // written.
    EXPECT_TRUE(h.storage->checkedDirectories.isEmpty());
    manager->selectCacheDirectory();
    // The surrounding spaces are trimmed before the path is saved.
    EXPECT_EQ(h.state().cacheDirectory, std::optional<QString>(QStringLiteral("/dados/novo")));
    ASSERT_EQ(h.picker->directoryRequests.size(), 3);
    // With no directory chosen yet, the picker is given an empty starting path.
    EXPECT_EQ(h.picker->directoryRequests[0], (std::pair<QString, QString>{QString(), QStringLiteral("Selecionar")}));

    // The picker starts in the directory in use; an unwritable choice is refused.
    open();
    h.storage->writable = false;
    h.picker->directoryAnswers = {QStringLiteral("/somente-leitura")};
    manager->selectCacheDirectory();
    EXPECT_EQ(h.picker->directoryRequests.last().first, QStringLiteral("/dados/novo"));
    // The refused folder leaves the earlier setting in place; only the message tells the user.
    EXPECT_EQ(h.state().cacheDirectory, std::optional<QString>(QStringLiteral("/dados/novo")));
    EXPECT_EQ(h.screen.snackTexts().last(), QStringLiteral("Não foi possível gravar nessa pasta. Escolha outro local."));
}
