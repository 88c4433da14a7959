#pragma once

// Hands a file to the system's default application. The application
// implements it with QDesktopServices (src/app); the core stays free of GUI
// code and tests use a fake.

#include <QCoro/QCoroTask>
#include <QString>

struct SystemOpenResult {
    bool success = false;
    QString message;  // shown as it comes when the opening failed; may be blank
};

class SystemFileOpener {
public:
    virtual ~SystemFileOpener() = default;

    // Opens exactly the file at `path` (passed on as a path, never as part of
    // a command line). `mimeType` is a hint for openers that can use one.
    virtual QCoro::Task<SystemOpenResult> open(QString path, QString mimeType) = 0;
};
