#pragma once

#include "attachments/system_file_opener.h"

// Opens files with the desktop's default application (QDesktopServices).
class DesktopFileOpener : public SystemFileOpener {
public:
    QCoro::Task<SystemOpenResult> open(QString path, QString mimeType) override;
};
