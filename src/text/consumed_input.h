#pragma once

// Hands back to the system the memory of a large input buffer that a parser
// has already read past. Restoring a message cache builds records as large
// as the file itself; without this the whole file text would stay resident
// until the last record is built.
//
// Only a buffer that nothing else shares is released (its pages read back
// as zeros afterwards), and only whole pages behind the parser's position:
// the parser must never look back.

#include <QByteArray>

class ConsumedInputReleaser {
public:
    explicit ConsumedInputReleaser(const QByteArray &buffer);

    // Everything before `position` (a pointer into the buffer) is done with.
    void releaseBefore(const char *position);

private:
    const char *begin_ = nullptr;
    const char *end_ = nullptr;
    const char *releasedUpTo_ = nullptr;
};
