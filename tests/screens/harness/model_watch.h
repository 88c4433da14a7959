/*
 * Attaches a consistency checker and one signal counter per kind of change to a model, which must
 * outlive the watch.
 */
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QSignalSpy>

// Watches a model: the tester checks every signal's consistency, the spies
// count what kind of change came.
struct ModelWatch {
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
    // Zeroes the counters between steps; the tester keeps checking.
    void clear()
    {
        for (QSignalSpy *spy : {&resets, &layouts, &inserts, &removes, &moves, &changes}) spy->clear();
    }
    // Declared ahead of the spies, so it connects first and checks each change before it is
    // counted.
    QAbstractItemModelTester tester;
    QSignalSpy resets, layouts, inserts, removes, moves, changes;
};
