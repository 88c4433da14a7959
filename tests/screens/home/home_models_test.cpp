// The folder and account models of the rail follow new counts, selections
// and accounts by difference: only the rows involved change, nothing resets.

#include "harness/model_watch.h"
#include "screens/home/account_list_model.h"
#include "screens/home/folder_list_model.h"

#include <gtest/gtest.h>

namespace {

TEST(FolderListModel, CountsAndSelectionChangeOnlyTheirRows)
{
    FolderListModel model;
    ModelWatch watch(&model);
    // The seven folder rows exist before the first update; update() changes their data only.
    ASSERT_EQ(model.rowCount(), 7);
    model.update({{FolderNames::inbox, 3}, {FolderNames::trash, 1}}, FolderNames::inbox);
    EXPECT_EQ(watch.resets.count(), 0);
    // Counts signals, one for each affected row. The five folders missing from the map stay at
    // zero and must not signal.
    EXPECT_EQ(watch.changes.count(), 2);  // Entrada and Lixeira counts
    EXPECT_EQ(model.data(model.index(0), FolderListModel::CountRole).toInt(), 3);
    EXPECT_EQ(model.data(model.index(0), FolderListModel::BadgeAccessibleNameRole).toString(),
              QStringLiteral("3 emails em Entrada"));
    EXPECT_EQ(model.data(model.index(1), FolderListModel::BadgeAccessibleNameRole).toString(),
              QStringLiteral("0 emails em Favoritos"));

    watch.clear();
    // The counts are the same as before, so only the selection moves: row 0 (inbox) loses it and
    // row 6 (trash) gains it, one signal each.
    model.update({{FolderNames::inbox, 3}, {FolderNames::trash, 1}}, FolderNames::trash);
    EXPECT_EQ(watch.changes.count(), 2);  // Entrada unselected, Lixeira selected
    EXPECT_TRUE(model.data(model.index(6), FolderListModel::SelectedRole).toBool());
    EXPECT_FALSE(model.data(model.index(0), FolderListModel::SelectedRole).toBool());
}

TEST(AccountListModel, FollowsAccountsByDifferenceAndMarksTheActiveExactly)
{
    AccountListModel model;
    ModelWatch watch(&model);
    model.update({QStringLiteral("Ana@x.com"), QStringLiteral("bia@y.com")}, QStringLiteral("Ana@x.com"));
    EXPECT_EQ(model.rowCount(), 2);
    // The value is the address behind a fixed prefix, with its capitals kept.
    EXPECT_EQ(model.data(model.index(0), AccountListModel::ValueRole).toString(),
              QStringLiteral("__account__:Ana@x.com"));
    EXPECT_TRUE(model.data(model.index(0), AccountListModel::ActiveRole).toBool());
    EXPECT_FALSE(model.data(model.index(1), AccountListModel::ActiveRole).toBool());

    watch.clear();
    // Two accounts stay and one is appended, so a single insertion is expected, without a reset.
    // The active mark moves from row 0 to the new row 2 in the same update.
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
