// The list models follow new lists by difference: a synchronisation page
// inserts rows, a removal removes one, an edited copy of a record changes its
// row in place, and nothing ever resets the model.

#include "screens/home/account_list_model.h"
#include "screens/home/folder_list_model.h"
#include "screens/list/message_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// An empty subject is replaced by one made from the UID, so different UIDs give different row
// keys; the time is the same in every record. Each call builds a new record, so two calls with
// equal arguments give two objects with one key.
MessageRef message(qint64 uid, QString folder = FolderNames::inbox, QString subject = {})
{
    MailMessage m;
    m.uid = uid;
    m.mailbox = QStringLiteral("INBOX");
    m.folder = std::move(folder);
    m.sender = QStringLiteral("Remetente %1").arg(uid);
    m.subject = subject.isEmpty() ? QStringLiteral("Assunto %1").arg(uid) : subject;
    m.time = QStringLiteral("10:00");
    return makeMessageRef(m);
}

// Both ends are included and UIDs fall: page(40, 21) holds 20 records with UID 40 in row 0. With
// from below to, the list is empty.
MessageList page(qint64 from, qint64 to)
{
    MessageList list;
    for (qint64 uid = from; uid >= to; --uid) list.append(message(uid));
    return list;
}

QList<qint64> rowUids(const MessageListModel &model)
{
    QList<qint64> uids;
    for (int row = 0; row < model.rowCount(); ++row) uids.append(model.messageAt(row)->uid);
    return uids;
}

// Watches a model: the tester checks every signal's consistency, the spies
// count what kind of change came.
struct ModelWatch {
    // Create it after the first setMessages(), so that filling the model is not counted. In Fatal
    // mode the tester ends the run at the first inconsistent signal, so a test that finishes has
    // also had its signals checked.
    explicit ModelWatch(QAbstractItemModel *model)
        : tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal),
          resets(model, &QAbstractItemModel::modelReset),
          layouts(model, &QAbstractItemModel::layoutChanged),
          inserts(model, &QAbstractItemModel::rowsInserted),
          removes(model, &QAbstractItemModel::rowsRemoved),
          moves(model, &QAbstractItemModel::rowsMoved),
          changes(model, &QAbstractItemModel::dataChanged)
    {
    }
    // Sets the counts back to zero between two steps of a test; the tester stays attached
    // throughout.
    void clear()
    {
        for (QSignalSpy *spy : {&resets, &layouts, &inserts, &removes, &moves, &changes}) spy->clear();
    }
    QAbstractItemModelTester tester;
    // For inserts and removes, arguments 1 and 2 are the first and last row, both included. For
    // changes, arguments 0 and 1 are the first and last index.
    QSignalSpy resets, layouts, inserts, removes, moves, changes;
};

TEST(MessageListModel, SyncPageOnTopInsertsOneRangeAndKeepsTheOtherRows)
{
    MessageListModel model;
    const MessageList first = page(40, 21);
    model.setMessages(first);
    ModelWatch watch(&model);

    MessageList merged = page(60, 41);
    merged += first;  // the held records stay the same objects
    model.setMessages(merged);

    EXPECT_EQ(watch.resets.count(), 0);
    EXPECT_EQ(watch.layouts.count(), 0);
    // The 20 new records must come as a single range, rows 0 to 19, and not as 20 separate
    // inserts. The zero counts around it show that the older rows were only pushed down.
    ASSERT_EQ(watch.inserts.count(), 1);
    EXPECT_EQ(watch.inserts[0][1].toInt(), 0);
    EXPECT_EQ(watch.inserts[0][2].toInt(), 19);
    EXPECT_EQ(watch.removes.count(), 0);
    EXPECT_EQ(watch.moves.count(), 0);
    EXPECT_EQ(watch.changes.count(), 0);
    EXPECT_EQ(model.messages(), merged);
}

TEST(MessageListModel, PageBelowAppendsAtTheEnd)
{
    MessageListModel model;
    model.setMessages(page(60, 41));
    ModelWatch watch(&model);
    // Starts from the list the model holds, so its first 20 rows stay as they are and the new 20
    // take rows 20 to 39.
    MessageList merged = model.messages();
    merged += page(40, 21);
    model.setMessages(merged);
    ASSERT_EQ(watch.inserts.count(), 1);
    EXPECT_EQ(watch.inserts[0][1].toInt(), 20);
    EXPECT_EQ(watch.inserts[0][2].toInt(), 39);
    EXPECT_EQ(watch.resets.count(), 0);
}

TEST(MessageListModel, RemovalRemovesExactlyThatRow)
{
    MessageListModel model;
    const MessageList list = page(10, 1);
    model.setMessages(list);
    ModelWatch watch(&model);
    MessageList without = list;
    // Index 3 of UIDs 10 to 1 is UID 7. The signal names the range 3 to 3, so no neighbour is
    // removed and inserted again.
    without.removeAt(3);
    model.setMessages(without);
    ASSERT_EQ(watch.removes.count(), 1);
    EXPECT_EQ(watch.removes[0][1].toInt(), 3);
    EXPECT_EQ(watch.removes[0][2].toInt(), 3);
    EXPECT_EQ(watch.inserts.count(), 0);
    EXPECT_EQ(model.messages(), without);
}

TEST(MessageListModel, EditedCopyWithTheSameRowKeyChangesItsRowInPlace)
{
    MessageListModel model;
    const MessageList list = page(5, 1);
    model.setMessages(list);
    ModelWatch watch(&model);
    MessageList next = list;
    // The copy is another object, but its UID, subject and time are those of the old record. The
    // folder is not in the row key, so the model can still pair the two.
    next[2] = makeMessageRef(list[2]->copyWith({.folder = FolderNames::archive}));
    model.setMessages(next);
    EXPECT_EQ(watch.inserts.count(), 0);
    EXPECT_EQ(watch.removes.count(), 0);
    // One change for row 2 alone. Without the pairing by key this would arrive as a removal and an
    // insert, and a view would drop the row item and build a new one.
    ASSERT_EQ(watch.changes.count(), 1);
    EXPECT_EQ(watch.changes[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(watch.changes[0][1].toModelIndex().row(), 2);
    EXPECT_EQ(model.messageAt(2), next[2]);
    EXPECT_EQ(model.data(model.index(2), MessageListModel::FolderRole).toString(), FolderNames::archive);
}

TEST(MessageListModel, SentCopiesWithTheSameKeyAreTwoRows)
{
    // Sent copies share UID 0 and the time text "Agora": two with the same
    // subject are still two rows, and removing one removes one.
    MessageListModel model;
    // Both records have the key "0-Oi-10:00", so the key alone cannot tell them apart.
    const MessageRef a = message(0, FolderNames::sent, QStringLiteral("Oi"));
    const MessageRef b = message(0, FolderNames::sent, QStringLiteral("Oi"));
    model.setMessages({a, b});
    ModelWatch watch(&model);
    model.setMessages({b});
    EXPECT_EQ(model.rowCount(), 1);
    // The record left must be b itself, although a has the same key and stood first.
    EXPECT_EQ(model.messageAt(0), b);
    EXPECT_EQ(watch.removes.count(), 1);
    EXPECT_EQ(watch.resets.count(), 0);
}

TEST(MessageListModel, ReorderedRowsMoveInsteadOfResetting)
{
    MessageListModel model;
    const MessageList list = page(5, 1);
    model.setMessages(list);
    ModelWatch watch(&model);
    // The last record goes to the front, giving UIDs 1, 5, 4, 3, 2. At least one move is asked
    // for, not an exact number, which leaves the model free in how it gets there.
    const MessageList next = {list[4], list[0], list[1], list[2], list[3]};
    model.setMessages(next);
    EXPECT_EQ(watch.resets.count(), 0);
    EXPECT_GE(watch.moves.count(), 1);
    EXPECT_EQ(model.messages(), next);
}

// A table of list changes, each checked against the result only (the tester
// checks the signals): mixes of inserts, removals, edits and moves.
TEST(MessageListModel, AnyChangeEndsWithTheNewListAndNoReset)
{
    const MessageList base = page(12, 1);
    // Keeps the row key and changes the folder, so the model sees an edit of a held row and not a
    // new message.
    auto edited = [&](int i) { return makeMessageRef(base[i]->copyWith({.folder = FolderNames::spam})); };
    // The cases run from emptying the list, through keeping one row, to a full reversal. The third
    // mixes everything: 99 and 98 are new, 11 and 12 trade places, 10 is edited, 1 stays and the
    // others go.
    const QList<MessageList> cases = {
        {},
        {base[0]},
        {message(99), base[1], base[0], edited(2), message(98), base[11]},
        {base[11], base[10], base[9], base[8], base[7], base[6], base[5], base[4], base[3], base[2], base[1], base[0]},
        {edited(0), edited(1), message(50), base[5], base[3], message(49)},
    };
    for (const MessageList &next : cases) {
        // A new model for each case, so each change starts from the same twelve rows and not from
        // the result of the case before.
        MessageListModel model;
        model.setMessages(base);
        ModelWatch watch(&model);
        model.setMessages(next);
        EXPECT_EQ(watch.resets.count(), 0);
        EXPECT_EQ(model.messages(), next);
        EXPECT_EQ(model.count(), next.size());
    }
}

TEST(MessageListModel, SelectionChangesOnlyTheTwoRowsInvolved)
{
    MessageListModel model;
    const MessageList list = page(5, 1);
    model.setMessages(list);
    // Selected before the watch is attached, so only the move from row 1 to row 3 is counted.
    model.setSelected(list[1]);
    ModelWatch watch(&model);
    model.setSelected(list[3]);
    // Two separate signals, the old row first and then the new. One range from 1 to 3 would also
    // have refreshed row 2, which did not change.
    ASSERT_EQ(watch.changes.count(), 2);
    EXPECT_EQ(watch.changes[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(watch.changes[1][0].toModelIndex().row(), 3);
    EXPECT_FALSE(model.data(model.index(1), MessageListModel::SelectedRole).toBool());
    EXPECT_TRUE(model.data(model.index(3), MessageListModel::SelectedRole).toBool());
}

TEST(MessageListModel, RowKeyIsUidSubjectAndStoredTime)
{
    MailMessage m;
    m.uid = 42;
    m.subject = QStringLiteral("Olá");
    m.time = QStringLiteral("Agora");
    // The key uses the stored time and not the text on display. The latter depends on the clock,
    // so a key made from it would change overnight and the model would take the same message for
    // another.
    EXPECT_EQ(MessageListModel::rowKey(m), QStringLiteral("42-Olá-Agora"));
}

TEST(FolderListModel, CountsAndSelectionChangeOnlyTheirRows)
{
    FolderListModel model;
    // The seven folders are there from construction and update() only changes their data, so the
    // watch can be attached at once.
    ModelWatch watch(&model);
    ASSERT_EQ(model.rowCount(), 7);
    // A folder missing from the given counts reads as zero, as Favoritos shows below. Entrada gets
    // its count and is named as selected in the same call, yet it accounts for only one of the two
    // change signals.
    model.update({{FolderNames::inbox, 3}, {FolderNames::trash, 1}}, FolderNames::inbox);
    EXPECT_EQ(watch.resets.count(), 0);
    EXPECT_EQ(watch.changes.count(), 2);  // Entrada and Lixeira counts
    EXPECT_EQ(model.data(model.index(0), FolderListModel::CountRole).toInt(), 3);
    EXPECT_EQ(model.data(model.index(0), FolderListModel::BadgeAccessibleNameRole).toString(),
              QStringLiteral("3 emails em Entrada"));
    EXPECT_EQ(model.data(model.index(1), FolderListModel::BadgeAccessibleNameRole).toString(),
              QStringLiteral("0 emails em Favoritos"));

    // Clears the first update's signals. The counts are then the same as before, so only the
    // selection can cause changes.
    watch.clear();
    model.update({{FolderNames::inbox, 3}, {FolderNames::trash, 1}}, FolderNames::trash);
    EXPECT_EQ(watch.changes.count(), 2);  // Entrada unselected, Lixeira selected
    // Row 6, the last of the seven, is Lixeira.
    EXPECT_TRUE(model.data(model.index(6), FolderListModel::SelectedRole).toBool());
    EXPECT_FALSE(model.data(model.index(0), FolderListModel::SelectedRole).toBool());
}

TEST(AccountListModel, FollowsAccountsByDifferenceAndMarksTheActiveExactly)
{
    AccountListModel model;
    ModelWatch watch(&model);
    model.update({QStringLiteral("Ana@x.com"), QStringLiteral("bia@y.com")}, QStringLiteral("Ana@x.com"));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0), AccountListModel::ValueRole).toString(),
              QStringLiteral("__account__:Ana@x.com"));
    EXPECT_TRUE(model.data(model.index(0), AccountListModel::ActiveRole).toBool());
    EXPECT_FALSE(model.data(model.index(1), AccountListModel::ActiveRole).toBool());

    watch.clear();
    // One call both adds an account and makes it the active one: the new row is inserted, and the
    // mark must also leave row 0, which was already there.
    model.update({QStringLiteral("Ana@x.com"), QStringLiteral("bia@y.com"), QStringLiteral("c@z.com")},
                 QStringLiteral("c@z.com"));
    EXPECT_EQ(watch.resets.count(), 0);
    EXPECT_EQ(watch.inserts.count(), 1);
    EXPECT_TRUE(model.data(model.index(2), AccountListModel::ActiveRole).toBool());
    EXPECT_FALSE(model.data(model.index(0), AccountListModel::ActiveRole).toBool());
    // The active mark compares the address exactly as written.
    model.update({QStringLiteral("Ana@x.com")}, QStringLiteral("ana@x.com"));
    EXPECT_FALSE(model.data(model.index(0), AccountListModel::ActiveRole).toBool());
}

} // namespace
