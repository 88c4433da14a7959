// The journal of saved-state changes: the list changes it records, its
// framing, and restarts after kills with the journal whole, torn, damaged or
// missing.

#include "storage/cache_file.h"
#include "storage/message_list_delta.h"
#include "storage/preferences.h"
#include "storage/saved_state.h"
#include "storage/state_journal_file.h"
#include "storage/stored_message_identity.h"
#include "journal_steps.h"
#include "storage_test_support.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using journalsteps::applyStep;
using journalsteps::storedForm;

// Gives an empty array both for an empty file and for one that cannot be opened, so a caller
// cannot tell the two apart.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content, so a shortened journal keeps nothing of its old tail. A failed
// ASSERT leaves just this function: the test is marked failed, but its caller runs on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(MessageListDeltaTest, ApplyingTheChangeToTheOldListGivesTheNewOne)
{
    // Index i holds uid 10 - i, so index 4 is uid 6 and index 7 is uid 3.
    QList<MailMessage> base;
    for (qint64 uid = 10; uid >= 1; --uid)
        base.append(journalsteps::stepMessage(uid, quint32(uid)));
    const MailMessage sent = journalsteps::stepMessage(0, 99);
    const struct {
        const char *name;
        std::function<QList<MailMessage>(QList<MailMessage>)> change;
        // A record that changes its place or content counts as one removal and one insertion. For
        // two swapped neighbours one can stay, hence 1 and 1; a reversed list of ten shares just
        // one record in order with the old list, hence 9 and 9.
        qsizetype removed, inserted;  // the smallest change, -1: not checked
    } cases[] = {
        {"unchanged", [](QList<MailMessage> l) { return l; }, 0, 0},
        {"new ones in front", [](QList<MailMessage> l) {
             l.prepend(journalsteps::stepMessage(12, 1));
             l.prepend(journalsteps::stepMessage(11, 2));
             return l;
         }, 0, 2},
        {"one moved", [](QList<MailMessage> l) {
             l[4] = l[4].copyWith({.folder = QStringLiteral("Arquivo")});
             return l;
         }, 1, 1},
        {"one removed", [](QList<MailMessage> l) { l.removeAt(7); return l; }, 1, 0},
        {"a sent copy at the end", [&](QList<MailMessage> l) { l.append(sent); return l; }, 0, 1},
        {"two swapped", [](QList<MailMessage> l) { l.swapItemsAt(2, 3); return l; }, 1, 1},
        {"reversed", [](QList<MailMessage> l) { std::reverse(l.begin(), l.end()); return l; }, 9, 9},
        {"emptied", [](QList<MailMessage>) { return QList<MailMessage>(); }, 10, 0},
        {"the same record twice", [](QList<MailMessage> l) { l.insert(5, l.at(5)); return l; }, 0, 1},
        {"all new", [](QList<MailMessage> l) {
             // The uids stay and the content changes, so a comparison by uid alone would miss all
             // ten changes.
             for (MailMessage &m : l)
                 m = journalsteps::stepMessage(m.uid, 500);
             return l;
         }, 10, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MailMessage> after = c.change(base);
        // The lists are read through index callbacks. The trailing return type matters: without it
        // each lambda would return a copy of the message instead of a reference into the list.
        const MessageListDelta delta = diffMessageLists(
            base.size(), [&](qsizetype i) -> const MailMessage & { return base.at(i); }, after.size(),
            [&](qsizetype i) -> const MailMessage & { return after.at(i); });
        EXPECT_EQ(delta.removed.size(), c.removed);
        EXPECT_EQ(delta.insertedAt.size(), c.inserted);
        // The delta holds positions in the new list, not messages, so the messages themselves are
        // collected here in the same order and handed over beside it.
        QList<MailMessage> inserted;
        for (const qsizetype at : delta.insertedAt)
            inserted.append(after.at(at));
        QList<MailMessage> applied = base;
        ASSERT_TRUE(applyMessageListDelta(applied, delta, inserted));
        ASSERT_EQ(applied.size(), after.size());
        for (qsizetype i = 0; i < after.size(); ++i)
            EXPECT_TRUE(sameStoredMessage(applied.at(i), after.at(i))) << i;
    }
}

TEST(MessageListDeltaTest, AChangeThatDoesNotFitTheListIsRefusedWhole)
{
    QList<MailMessage> list = {journalsteps::stepMessage(2, 2), journalsteps::stepMessage(1, 1)};
    const MailMessage extra = journalsteps::stepMessage(3, 3);
    const struct {
        const char *name;
        // In the initialisers below, the first number is the length expected after the change,
        // then come the removed and the inserted positions. "Wrong size" asks for 4, but two
        // messages plus one inserted make 3.
        MessageListDelta delta;
        QList<MailMessage> inserted;
    } cases[] = {
        {"removes past the end", {1, {2}, {}}, {}},
        {"wrong size", {4, {}, {0}}, {extra}},
        {"positions out of order", {3, {}, {1, 0}}, {extra, extra}},
        {"too few messages", {3, {}, {0}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<MailMessage> copy = list;
        EXPECT_FALSE(applyMessageListDelta(copy, c.delta, c.inserted));
        // Refusing is not enough: the list must also be as it was, with no part of the change
        // applied.
        ASSERT_EQ(copy.size(), 2);
        EXPECT_EQ(copy.at(0).uid, 2);
    }
}

TEST(JournalFramesTest, ATornOrDamagedRecordAndEverythingAfterItAreIgnored)
{
    const QByteArrayList records = {"primeiro", QByteArray(3000, 'x'), "terceiro"};
    QByteArray bytes;
    // ends[i] is the offset just past frame i, which tells how many frames a given prefix holds
    // whole.
    QList<qsizetype> ends;
    for (const QByteArray &r : records) {
        bytes += statejournal::frame(r);
        ends.append(bytes.size());
    }
    // Tries each possible length, from nothing to the full text. A frame counts once its last byte
    // is inside the cut, and validLength must then be the end of the last whole frame, not the cut
    // itself.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        const statejournal::ReadFrames read = statejournal::readFrames(QByteArrayView(bytes).first(cut));
        const qsizetype whole = std::count_if(ends.begin(), ends.end(), [&](qsizetype end) { return end <= cut; });
        ASSERT_EQ(read.payloads.size(), whole) << cut;
        for (qsizetype i = 0; i < whole; ++i)
            EXPECT_EQ(read.payloads.at(i), records.at(i));
        EXPECT_EQ(read.validLength, whole ? ends.at(whole - 1) : 0);
    }
    // One place in the first frame, two in the long second and one in the third, so 0, 1, 1 and 2
    // records must survive. Damage in the second frame hides the third too, although its bytes are
    // intact.
    for (const qsizetype at : {qsizetype(2), ends.at(0) + 5, ends.at(0) + 1500, ends.at(1) + 13}) {
        QByteArray damaged = bytes;
        damaged[at] = char(damaged.at(at) ^ 0x20);
        const qsizetype before = std::count_if(ends.begin(), ends.end(), [&](qsizetype end) { return end <= at; });
        EXPECT_EQ(statejournal::readFrames(damaged).payloads.size(), before) << at;
    }
}

// Members are initialised in the order declared and the paths build on each other, so root must
// stay before prefsPath, and prefsPath before journalPath. The stores a test opens one after
// another share the files and the credentials.
class JournalStoreTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString prefsPath = root.path() + QStringLiteral("/config/preferences.json");
    QString cacheDir = root.path() + QStringLiteral("/cache");
    QString journalPath = prefsPath + QStringLiteral(".journal");
    std::shared_ptr<FakeCredentialStore> credentials = std::make_shared<FakeCredentialStore>();

    // The default bound of 256 MiB is far above what these tests write, so a test that wants folds
    // on the way passes a small one. With foldWhenClosing false, destroying the store leaves the
    // journal unfolded, which is how a kill is imitated.
    std::unique_ptr<SavedStateStore> makeStore(bool foldWhenClosing, qint64 foldBytes = 256ll << 20)
    {
        SavedStateStoreOptions options;
        options.preferencesPath = prefsPath;
        options.journalFoldBytes = foldBytes;
        options.foldWhenClosing = foldWhenClosing;
        options.journalFoldFactor = 0;
        return std::make_unique<SavedStateStore>(options, credentials);
    }

    std::optional<statejournal::FileIdentity> cacheIdentity()
    {
        return statejournal::identityOf(accountMessageCacheFile(cacheDir));
    }
};

TEST_F(JournalStoreTest, OneChangeAppendsARecordAndLeavesTheCacheAndThePreferencesAlone)
{
    // The start state holds uids 60 to 1. Prepending 2000 down to 61 leaves 61 in front, so index
    // 3 is uid 64 and index 700 is uid 761.
    SavedState s = journalsteps::startState(cacheDir);
    for (qint64 uid = 2000; uid > 60; --uid)
        s.messages.prepend(journalsteps::stepMessage(uid, quint32(uid)));
    auto store = makeStore(true);
    runTask(store->persist(s));
    // Measured after the first save, which has to create the files; the second save is compared
    // with this.
    const auto cacheBefore = cacheIdentity();
    const auto prefsBefore = statejournal::identityOf(prefsPath);
    const qint64 journalBefore = QFileInfo(journalPath).size();
    // Without this check, two missing files would compare as equal below and prove nothing.
    ASSERT_TRUE(cacheBefore && prefsBefore);

    s.messages[700] = s.messages[700].copyWith({.folder = QStringLiteral("Arquivo")});
    // The marker is taken before the removal, while index 3 still holds the message.
    s.locallyDeletedUids[QStringLiteral("ana@example.com")].insert(mailMessageServerKey(s.messages[3]));
    s.messages.removeAt(3);
    runTask(store->persist(s));

    EXPECT_EQ(cacheIdentity(), cacheBefore);
    EXPECT_EQ(statejournal::identityOf(prefsPath), prefsBefore);
    const qint64 appended = QFileInfo(journalPath).size() - journalBefore;
    EXPECT_GT(appended, 0);
    // The moved message slid from index 700 to 699 with the removal. The bound allows about two
    // such messages, far less than the 2000 in the list.
    EXPECT_LT(appended, 2 * storedMessageJson(s.messages[699]).size() + 1024);

    // Closed cleanly, every file is whole again for a reader that knows no journal.
    store.reset();
    // The active account's current list is in s.messages, so it is put in under the account's key
    // before comparing with the cache file, which holds the lists of all accounts.
    AccountMessageLists lists = s.accountMessages;
    lists.insert(QStringLiteral("ana@example.com"), s.messages);
    EXPECT_EQ(fileBytes(accountMessageCacheFile(cacheDir)), encodeAccountMessageCache(lists));
    auto prefs = openPreferences(prefsPath);
    EXPECT_EQ(preferenceUtf8(*prefs, PreferenceKeys::cachedMessages), listToJsonUtf8(s.messages));
    EXPECT_EQ(preferenceString(*prefs, PreferenceKeys::locallyDeletedUids), encodeAccountUidSets(s.locallyDeletedUids));
    EXPECT_EQ(storedForm(runTask(makeStore(true)->restore()).state), storedForm(s));
}

// Keeps in sinceFold the states saved since the base file was last rewritten, oldest first. If a
// fold came with step 12 and steps 13 and 14 followed, a whole journal must give 14, a missing one
// 12, and a torn or damaged one some state from the list.
TEST_F(JournalStoreTest, ARestartAfterAKillFindsTheLastSaveWithTheJournalWholeTornDamagedOrMissing)
{
    // The values 0 to 3 are drawn with bounded(4) below, so a new kind needs that bound raised.
    enum class Damage { none, missing, torn, damaged };
    for (const bool inPreferences : {false, true}) {
        SCOPED_TRACE(inPreferences ? "message cache in the preferences" : "message cache in its file");
        // Clears what the previous round left. The directory itself goes too, so it is made again.
        QDir(root.path()).removeRecursively();
        QDir().mkpath(root.path());
        // Fixed seeds, so a failing step comes back in the next run.
        QRandomGenerator random(inPreferences ? 7 : 3);
        SavedState model = journalsteps::startState(inPreferences ? QString() : cacheDir);
        // A small bound, so that folds happen on the way.
        auto store = makeStore(false, 6000);
        runTask(store->persist(model));
        QByteArrayList sinceFold = {storedForm(model)};
        const QString base = inPreferences ? prefsPath : accountMessageCacheFile(cacheDir);
        auto baseIdentity = statejournal::identityOf(base);
        int kills = 0, folds = 0;
        for (int step = 0; step < 400; ++step) {
            applyStep(model, random.generate());
            runTask(store->persist(model));
            const auto identity = statejournal::identityOf(base);
            // A new identity means the save folded the journal into the base file. The list
            // restarts, and the state just saved becomes its first entry.
            if (identity != baseIdentity) {
                ++folds;
                baseIdentity = identity;
                sinceFold = {};
            }
            sinceFold.append(storedForm(model));
            // One step in six on average ends in a kill, about 67 of 400, which leaves room above
            // the 40 demanded at the end.
            if (random.bounded(6) != 0)
                continue;

            // A kill right after this save, then what the disk may do to the journal.
            ++kills;
            store.reset();
            const Damage damage = Damage(random.bounded(4));
            const QByteArray journal = fileBytes(journalPath);
            if (damage == Damage::missing)
                ASSERT_TRUE(QFile::remove(journalPath));
            else if (damage == Damage::torn)
                writeBytes(journalPath, journal.first(random.bounded(qsizetype(journal.size()))));
            else if (damage == Damage::damaged) {
                QByteArray changed = journal;
                // The XOR value is 1 to 255, never 0, so the chosen byte really changes.
                changed[random.bounded(qsizetype(changed.size()))] ^= char(1 + random.bounded(255));
                writeBytes(journalPath, changed);
            }
            store = makeStore(false, 6000);
            const RestoredState restored = runTask(store->restore());
            const QByteArray found = storedForm(restored.state);
            SCOPED_TRACE(testing::Message() << "step " << step << ", damage " << int(damage));
            if (damage == Damage::none)
                ASSERT_EQ(found, sinceFold.last());
            else if (damage == Damage::missing)
                ASSERT_EQ(found, sinceFold.first());
            else
                ASSERT_TRUE(sinceFold.contains(found)) << "a state that was never saved";
            // Steps lost with the journal are gone for good, so the model goes on from what was
            // found, or later comparisons would expect them back.
            model = restored.state;
            if (damage != Damage::none)
                sinceFold.append(storedForm(model));  // the later saves build on it
        }
        // Guards against a run that passes because hardly a kill or fold took place.
        EXPECT_GT(kills, 40);
        EXPECT_GT(folds, 2);
    }
}

} // namespace
