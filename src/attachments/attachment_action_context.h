#pragma once

#include "attachments/attachment_files.h"

#include <QDir>
#include <QObject>
#include <QPointer>

class HomeScreen;
class SystemFileOpener;

// What the attachment actions need from the mailbox controller. `screen` and
// `opener` must live as long as `owner`; the actions stop touching them once
// `owner` is gone.
struct AttachmentActionContext {
    QPointer<QObject> owner;
    HomeScreen *screen = nullptr;
    SystemFileOpener *opener = nullptr;
    StandardLocationLookup standardLocations = &QStandardPaths::writableLocation;
    QString temporaryBase = QDir::tempPath();  // the private copies go below it

    // True while the controller exists and its home screen is shown.
    bool screenShown() const;
};
