#pragma once

// A list model that follows a new version of its list by difference: rows are
// removed, inserted, moved and changed one range at a time, never reset, so
// views keep their scroll position, their current row and the state of each
// delegate (a half-swiped row stays half-swiped while a page arrives).
//
// A new entry is the same row as an old one when it is the same record
// (identity); failing that, when it has the same row key as an old entry that
// found no record (a record replaced by an edited copy keeps its row). Rows
// matched by key are reported as changed.

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <vector>

class DiffableListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // `identityOf(item)` answers a hashable identity, `rowKeyOf(item)` a
    // QString key. `rows` is replaced by `next` in place.
    template <typename Item, typename IdentityOf, typename RowKeyOf>
    void updateRows(QList<Item> &rows, const QList<Item> &next, IdentityOf identityOf, RowKeyOf rowKeyOf);
};

template <typename Item, typename IdentityOf, typename RowKeyOf>
void DiffableListModel::updateRows(QList<Item> &rows, const QList<Item> &next, IdentityOf identityOf,
                                   RowKeyOf rowKeyOf)
{
    const qsizetype oldCount = rows.size();
    const qsizetype newCount = next.size();

    // 1. Match every new entry to an old row: by identity, then by key.
    using Identity = decltype(identityOf(next.first()));
    QHash<Identity, qsizetype> oldByIdentity;
    oldByIdentity.reserve(oldCount);
    for (qsizetype i = 0; i < oldCount; ++i) oldByIdentity.insert(identityOf(rows[i]), i);
    std::vector<qsizetype> oldOf(size_t(newCount), -1);
    std::vector<bool> oldUsed(size_t(oldCount), false);
    qsizetype unmatched = 0;
    for (qsizetype j = 0; j < newCount; ++j) {
        const auto found = oldByIdentity.constFind(identityOf(next[j]));
        if (found != oldByIdentity.constEnd() && !oldUsed[size_t(*found)]) {
            oldOf[size_t(j)] = *found;
            oldUsed[size_t(*found)] = true;
        } else {
            ++unmatched;
        }
    }
    std::vector<bool> changed(size_t(newCount), false);
    if (unmatched > 0) {
        QHash<QString, QList<qsizetype>> freeOldByKey;
        for (qsizetype i = 0; i < oldCount; ++i)
            if (!oldUsed[size_t(i)]) freeOldByKey[rowKeyOf(rows[i])].append(i);
        if (!freeOldByKey.isEmpty()) {
            for (qsizetype j = 0; j < newCount; ++j) {
                if (oldOf[size_t(j)] >= 0) continue;
                auto found = freeOldByKey.find(rowKeyOf(next[j]));
                if (found == freeOldByKey.end() || found->isEmpty()) continue;
                const qsizetype i = found->takeFirst();
                oldOf[size_t(j)] = i;
                oldUsed[size_t(i)] = true;
                changed[size_t(j)] = true;
            }
        }
    }

    // 2. Remove the old rows that found no partner, from the end, in ranges.
    std::vector<qsizetype> currentOld;  // old index of each remaining row, in row order
    currentOld.reserve(size_t(oldCount));
    for (qsizetype i = 0; i < oldCount; ++i)
        if (oldUsed[size_t(i)]) currentOld.push_back(i);
    for (qsizetype last = oldCount - 1; last >= 0;) {
        if (oldUsed[size_t(last)]) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !oldUsed[size_t(first - 1)]) --first;
        beginRemoveRows(QModelIndex(), int(first), int(last));
        rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    // 3. Walk the new order: insert runs of new rows, move matched rows into
    // place, take the new record into each matched row.
    qsizetype changedFrom = -1;
    auto flushChanged = [&](qsizetype endExclusive) {
        if (changedFrom < 0) return;
        emit dataChanged(index(int(changedFrom)), index(int(endExclusive - 1)));
        changedFrom = -1;
    };
    for (qsizetype j = 0; j < newCount;) {
        if (oldOf[size_t(j)] < 0) {
            flushChanged(j);
            qsizetype end = j;
            while (end < newCount && oldOf[size_t(end)] < 0) ++end;
            beginInsertRows(QModelIndex(), int(j), int(end - 1));
            rows.insert(j, end - j, Item{});
            for (qsizetype k = j; k < end; ++k) rows[k] = next[k];
            currentOld.insert(currentOld.begin() + j, size_t(end - j), qsizetype(-1));
            endInsertRows();
            j = end;
            continue;
        }
        const qsizetype wanted = oldOf[size_t(j)];
        if (currentOld[size_t(j)] != wanted) {
            flushChanged(j);
            qsizetype from = j + 1;
            while (currentOld[size_t(from)] != wanted) ++from;
            beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(j));
            rows.move(from, j);
            currentOld.erase(currentOld.begin() + from);
            currentOld.insert(currentOld.begin() + j, wanted);
            endMoveRows();
        }
        if (changed[size_t(j)]) {
            rows[j] = next[j];
            if (changedFrom < 0) changedFrom = j;
        } else {
            flushChanged(j);
            rows[j] = next[j];
        }
        ++j;
    }
    flushChanged(newCount);
}
