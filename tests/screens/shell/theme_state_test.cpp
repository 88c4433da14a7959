// The theme state: restoring the remembered mode, changing and remembering it,
// the animated colours, and the real preferences store behind it.

#include "fake_theme_mode_store.h"

#include "screens/shell/saved_state_theme_mode_store.h"
#include "screens/shell/theme_state.h"
#include "screens/shell/tonal_palette.h"
#include "storage/saved_state.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The two complete themes that shown colours are compared with.
const TavriMailThemeData lightTheme = tavriMailTheme(ThemeBrightness::light);
const TavriMailThemeData darkTheme = tavriMailTheme(ThemeBrightness::dark);

// Compares each role by its packed value and stops at the first difference. A transition that is
// still blending therefore matches neither theme.
bool showsTheme(const ThemeState &state, const TavriMailThemeData &theme)
{
    for (const TavriThemeColorRole &role : tavriThemeColorRoles()) {
        if (role.in(state.shownColors()).rgba() != role.in(theme).rgba())
            return false;
    }
    return true;
}

// Lets queued work (an awaited read, the transition's frames) run.
void settle(const ThemeState &state)
{
    // Comes before the wait for a reason: while a read is still queued no transition has begun,
    // and the wait below would end at once with the old colours.
    QCoreApplication::processEvents();
    // A failed ASSERT in a helper leaves the helper only; the calling test goes on to its own
    // checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.transitionRunning(); }, 5000));
}

class ThemeStateTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the counters start at zero. The fixture's
    // own reference also keeps the store usable after a state is destroyed.
    std::shared_ptr<FakeThemeModeStore> store = std::make_shared<FakeThemeModeStore>();
};

TEST_F(ThemeStateTest, StartsLight)
{
    ThemeState state(store);
    EXPECT_EQ(state.mode(), TavriThemeMode::light);
    EXPECT_EQ(state.themeMode(), QStringLiteral("light"));
    EXPECT_FALSE(state.dark());
    EXPECT_TRUE(showsTheme(state, lightTheme));
}

// What a stored value restores to; nothing is ever written back.
TEST_F(ThemeStateTest, RestoreAppliesOnlyExactlyDarkAndWritesNothing)
{
    // One stored value, whether reading it throws, and the mode that must come out.
    struct Case {
        std::optional<QString> stored;
        bool readThrows;
        TavriThemeMode expected;
    };
    const Case cases[] = {
        {std::nullopt, false, TavriThemeMode::light},
        {QStringLiteral("dark"), false, TavriThemeMode::dark},
        {QStringLiteral("light"), false, TavriThemeMode::light},
        {QStringLiteral(" dark"), false, TavriThemeMode::light},
        {QStringLiteral("Dark"), false, TavriThemeMode::light},
        {QStringLiteral("dark"), true, TavriThemeMode::light},  // unreadable store
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(none)")).toStdString() + (c.readThrows ? " unreadable" : ""));
        // A store per case instead of the fixture's, so that the number of reads and writes
        // belongs to this case alone.
        auto fake = std::make_shared<FakeThemeModeStore>();
        fake->stored = c.stored;
        fake->readThrows = c.readThrows;
        ThemeState state(fake);
        // Connected before the restore, or a change signalled early would be missed.
        QSignalSpy modeChanges(&state, &ThemeState::themeModeChanged);
        state.restoreTheme();
        settle(state);
        EXPECT_EQ(state.mode(), c.expected);
        // Restoring light onto a state that is already light is no change and signals nothing;
        // only the readable "dark" gives one signal.
        EXPECT_EQ(modeChanges.count(), c.expected == TavriThemeMode::dark ? 1 : 0);
        EXPECT_TRUE(showsTheme(state, c.expected == TavriThemeMode::dark ? darkTheme : lightTheme));
        EXPECT_EQ(fake->reads, 1);
        EXPECT_TRUE(fake->writes.isEmpty()) << fake->writes.join(',').toStdString();
    }
}

TEST_F(ThemeStateTest, RestoreIsAsynchronousAndTheFirstColoursAreLight)
{
    store->stored = QStringLiteral("dark");
    // Has to precede restoreTheme(), so that the read is still open when the first checks run.
    store->holdReads();
    ThemeState state(store);
    state.restoreTheme();
    EXPECT_EQ(state.mode(), TavriThemeMode::light);
    EXPECT_TRUE(showsTheme(state, lightTheme));

    store->releaseReads();
    // Waits for the mode first: settle() alone could return before the released read has arrived,
    // as no transition would be running yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.dark(); }, 5000));
    settle(state);
    EXPECT_TRUE(showsTheme(state, darkTheme));
    EXPECT_TRUE(store->writes.isEmpty());
}

TEST_F(ThemeStateTest, StateGoneBeforeTheReadArrivesChangesNothing)
{
    store->stored = QStringLiteral("dark");
    store->holdReads();
    // Held by pointer so that the state can be destroyed in the middle of its read.
    auto state = std::make_unique<ThemeState>(store);
    state->restoreTheme();
    state.reset();
    store->releaseReads();
    QTest::qWait(50);  // the read completes into nothing (ASan would see a use after free)
    // Shows that the read had really begun before the state went; otherwise the test would prove
    // nothing.
    EXPECT_EQ(store->reads, 1);
    EXPECT_TRUE(store->writes.isEmpty());
}

TEST_F(ThemeStateTest, AChoiceMadeWhileTheReadIsPendingIsNotUndoneByTheOlderValue)
{
    // Nothing stored yet: the read will answer light, from before the choice.
    store->holdReads();
    ThemeState state(store);
    state.restoreTheme();
    // The choice falls between the start of the read and its answer. The read then delivers
    // "nothing stored", which means light, and must not override the newer dark.
    state.changeTheme(QStringLiteral("dark"));
    store->releaseReads();
    // Lets the late answer arrive before the mode is checked; the transition to dark may still be
    // running at this point.
    QTest::qWait(20);
    settle(state);
    EXPECT_TRUE(state.dark());
    EXPECT_EQ(store->writes, QStringList{QStringLiteral("dark")});
}

TEST_F(ThemeStateTest, ChangingWritesOnceAndTheSameModeAgainDoesNothing)
{
    ThemeState state(store);
    QSignalSpy modeChanges(&state, &ThemeState::themeModeChanged);
    QSignalSpy colourChanges(&state, &ThemeState::colorsChanged);

    state.changeTheme(QStringLiteral("dark"));
    EXPECT_TRUE(state.dark());
    EXPECT_EQ(state.themeMode(), QStringLiteral("dark"));
    // Checked without running the event loop: the write has reached the store by the time
    // changeTheme() returns.
    EXPECT_EQ(store->writes, QStringList{QStringLiteral("dark")});
    EXPECT_EQ(modeChanges.count(), 1);
    settle(state);
    EXPECT_TRUE(showsTheme(state, darkTheme));

    // Cleared only after the transition has settled, because its frames signal colour changes of
    // their own.
    modeChanges.clear();
    colourChanges.clear();
    state.changeTheme(QStringLiteral("dark"));
    QCoreApplication::processEvents();
    EXPECT_EQ(store->writes, QStringList{QStringLiteral("dark")});
    EXPECT_EQ(modeChanges.count(), 0);
    EXPECT_EQ(colourChanges.count(), 0);

    state.changeTheme(QStringLiteral("light"));
    // Going back to light is a real change, so it is written as well, unlike light chosen on a
    // state that never left it.
    EXPECT_EQ(store->writes, (QStringList{QStringLiteral("dark"), QStringLiteral("light")}));
    settle(state);
    EXPECT_TRUE(showsTheme(state, lightTheme));
}

TEST_F(ThemeStateTest, StartingInLightChoosingLightWritesNothing)
{
    ThemeState state(store);
    state.changeTheme(QStringLiteral("light"));
    state.changeTheme(QStringLiteral("Dark"));  // not a mode name: ignored
    EXPECT_FALSE(state.dark());
    EXPECT_TRUE(store->writes.isEmpty());
}

TEST_F(ThemeStateTest, AFailedWriteStillAppliesTheMode)
{
    // The two ways a write can go wrong: false lets the store report failure, true lets it throw.
    for (bool throws : {false, true}) {
        auto fake = std::make_shared<FakeThemeModeStore>();
        fake->writeFails = !throws;
        fake->writeThrows = throws;
        ThemeState state(fake);
        state.changeTheme(QStringLiteral("dark"));
        settle(state);
        EXPECT_TRUE(state.dark());
        EXPECT_TRUE(showsTheme(state, darkTheme));
        // One attempt and no more: a failed write is not repeated, and the mode stays applied all
        // the same.
        EXPECT_EQ(fake->writes.size(), 1);
    }
}

TEST_F(ThemeStateTest, ColoursMoveFromTheOldThemeToTheNewOne)
{
    // A duration of its own, long enough for samples taken about 10 ms apart to land inside the
    // transition.
    ThemeState state(store, 250ms);
    state.changeTheme(QStringLiteral("dark"));
    // The mode is dark at once; the colours start where they were.
    EXPECT_TRUE(state.dark());
    EXPECT_TRUE(state.transitionRunning());
    // theme() is already the target, while surface() and shownColors() give the blended colours of
    // the moment.
    EXPECT_EQ(state.theme().scheme.surface, darkTheme.scheme.surface);

    // Somewhere on the way the surface is strictly between white and dark.
    const double whiteLuminance = tonal::relativeLuminance(lightTheme.scheme.surface);
    const double darkLuminance = tonal::relativeLuminance(darkTheme.scheme.surface);
    bool sawBetween = false;
    while (state.transitionRunning()) {
        // Waiting runs the event loop, which the transition needs in order to advance; a loop
        // without it would never end.
        QTest::qWait(10);
        const double luminance = tonal::relativeLuminance(state.surface());
        // The margin of 0.01 on both sides keeps the two end colours from counting as "between",
        // so a jump straight from white to dark fails the test.
        if (luminance < whiteLuminance - 0.01 && luminance > darkLuminance + 0.01)
            sawBetween = true;
    }
    EXPECT_TRUE(sawBetween);
    EXPECT_TRUE(showsTheme(state, darkTheme));
}

// The theme is kept by the same store (and settings object) as the saved
// state: it survives a reopen, and saving the mailbox state keeps it.
TEST(ThemeStateWithPreferences, ChoiceSurvivesAReopenAndASaveOfTheMailboxState)
{
    QTemporaryDir root;
    SavedStateStoreOptions options;
    options.preferencesPath = root.path() + QStringLiteral("/config/preferences.json");
    auto credentials = std::make_shared<FakeCredentialStore>();

    {
        // One store object serves both the theme and the mailbox state, so a save of one passes
        // through the same settings as the other.
        auto savedState = std::make_shared<SavedStateStore>(options, credentials);
        ThemeState state(std::make_shared<SavedStateThemeModeStore>(savedState));
        state.restoreTheme();
        settle(state);
        EXPECT_FALSE(state.dark());
        state.changeTheme(QStringLiteral("dark"));

        // The snapshot says nothing about the theme. Persisting it must leave the stored mode
        // alone, which the read after it confirms.
        SavedState snapshot;
        snapshot.accounts = QStringList{QStringLiteral("ana@example.com")};
        snapshot.activeAccount = QStringLiteral("ana@example.com");
        runTask(savedState->persist(snapshot));
        EXPECT_EQ(runTask(savedState->readPreference(PreferenceKeys::themeMode)), QStringLiteral("dark"));
    }

    // Looks at the file itself, after the first store's scope has ended, to show that the theme
    // and the account are kept side by side in it.
    QFile file(options.preferencesPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\"tavri.themeMode\"")) << text.constData();
    EXPECT_TRUE(text.contains("ana@example.com"));

    // A second store on the same path has nothing in memory from the first, so the mode and the
    // account must come from disk.
    auto savedState = std::make_shared<SavedStateStore>(options, credentials);
    ThemeState reopened(std::make_shared<SavedStateThemeModeStore>(savedState));
    reopened.restoreTheme();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopened.dark(); }, 5000));
    EXPECT_EQ(runTask(savedState->restore()).state.accounts, QStringList{QStringLiteral("ana@example.com")});
}

} // namespace

namespace {

// A preferences file that cannot exist (a plain file stands where its folder
// should be): nothing is read, the write reports failure, the choice applies.
TEST(ThemeStateWithPreferences, UnusablePreferencesKeepLightAndStillApplyAChoice)
{
    QTemporaryDir root;
    QFile blocker(root.path() + QStringLiteral("/config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SavedStateStoreOptions options;
    options.preferencesPath = root.path() + QStringLiteral("/config/preferences.json");
    auto savedState = std::make_shared<SavedStateStore>(options, std::make_shared<FakeCredentialStore>());

    ThemeState state(std::make_shared<SavedStateThemeModeStore>(savedState));
    state.restoreTheme();
    settle(state);
    EXPECT_FALSE(state.dark());

    state.changeTheme(QStringLiteral("dark"));
    // Writes directly, because changeTheme() gives its caller no result: this shows that the store
    // does report the failure which the choice has to survive.
    EXPECT_FALSE(runTask(savedState->writePreference(PreferenceKeys::themeMode, QStringLiteral("dark"))));
    settle(state);
    EXPECT_TRUE(state.dark());
    EXPECT_TRUE(showsTheme(state, darkTheme));
}

} // namespace
