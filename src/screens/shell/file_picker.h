#pragma once

// The system's file and folder pickers as the sheets need them. The real one
// shows Qt Quick Dialogs' FileDialog and FolderDialog; tests hand in a fake
// with scripted answers.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class FilePicker {
public:
    virtual ~FilePicker() = default;

    // Several files, no type filter, no initial folder; the chosen local
    // paths in the picker's order, empty when cancelled.
    virtual QCoro::Task<QStringList> pickFiles(QString acceptLabel) = 0;

    // One folder, starting in `initialDirectory` (may be empty); absent when
    // cancelled.
    virtual QCoro::Task<std::optional<QString>> pickDirectory(QString initialDirectory, QString acceptLabel) = 0;
};
