#include "app/desktop_file_opener.h"

#include <QDesktopServices>
#include <QUrl>

QCoro::Task<SystemOpenResult> DesktopFileOpener::open(QString path, QString mimeType)
{
    // The desktop picks the application from the file itself; the hint is not
    // needed here. The path goes over as a file URL, never through a shell.
    Q_UNUSED(mimeType);
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // A blank message makes the caller fall back to its own "no application" text.
    co_return SystemOpenResult{opened, QString()};
}
