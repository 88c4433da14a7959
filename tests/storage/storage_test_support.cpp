/*
 * Diverts Qt's log output into one mutex-guarded list shared by the whole process, from
 * construction until the destructor puts the earlier handler back.
 */
#include "storage_test_support.h"

namespace {
QMutex capturedMutex;
QStringList captured;
} // namespace

CapturedDiagnostics::CapturedDiagnostics()
{
    {
        QMutexLocker lock(&capturedMutex);
        captured.clear();
    }
    // Qt takes a plain function pointer, so the lambda captures nothing and has to reach
    // file-level variables.
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        QMutexLocker lock(&capturedMutex);
        captured.append(message);
    });
}

CapturedDiagnostics::~CapturedDiagnostics()
{
    qInstallMessageHandler(previous_);
}

QStringList CapturedDiagnostics::lines() const
{
    QMutexLocker lock(&capturedMutex);
    return captured;
}

bool CapturedDiagnostics::anyStartsWith(const QString &prefix) const
{
    // Scans a copy, so the lock isn't held during the comparison.
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}
