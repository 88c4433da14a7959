#pragma once

#include "attachments/attachment_file_error.h"

#include <QString>

#include <exception>

// The user-facing text of an error caught by an attachment action.
inline QString errorText(const std::exception &error)
{
    if (const auto *fileError = dynamic_cast<const AttachmentFileError *>(&error))
        return fileError->message();
    return QString::fromLocal8Bit(error.what());
}
