#pragma once

#include <QString>

// File names for attachments that are safe on every desktop file system:
// only the last path segment, no control or bidirectional formatting
// characters, none of the characters Windows forbids, no leading dot, no
// trailing dot or space, never a device name, at most 180 characters (and
// short enough in UTF-8 for the usual 255-byte limit, with room for a
// counter and a ".part" suffix).
QString safeAttachmentFileName(const QString &name);

// The last segment of a local path ("\" and "/" both separate), or "anexo".
QString fileNameFromPath(const QString &path);

namespace AttachmentNames {
inline const QString fallback = QStringLiteral("anexo");
inline constexpr qsizetype maxCharacters = 180;
inline constexpr qsizetype maxExtensionCharacters = 20;  // dot included
// UTF-8 budget of a safe name; leaves 55 bytes of the common 255-byte limit
// for "-N" counters and the ".<microseconds>.part" suffix of the write.
inline constexpr qsizetype maxUtf8Bytes = 200;
} // namespace AttachmentNames
