#pragma once
// A cache-file piece writer that writes normally until `full` turns true,
// then fails as a full disk does.
#include "storage/cache_file.h"

#include <unistd.h>

inline cachefile::PieceWriter writerFailingWhenFull(const bool &full)
{
    return [&full](int fd, QByteArrayView piece, QString &error) {
        if (full) {
            error = QStringLiteral("No space left on device");
            return false;
        }
        return ::write(fd, piece.data(), size_t(piece.size())) == piece.size();
    };
}
