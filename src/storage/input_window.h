#pragma once

// Text that a reader sees a window at a time (a cache file of hundreds of
// megabytes is never held whole): the reader is kept topped up between
// values, and a value that did not fit is read again over a larger window.

#include "storage/cache_file_literal.h"
#include "text/json_text.h"

#include <optional>

class InputWindow {
public:
    virtual ~InputWindow() = default;
    // Between two values: may move the reader onto a window that starts at
    // its position and reaches further. False on a read error.
    virtual bool topUp(jsontext::Reader &reader) = 0;
    // After reading from `at` failed: when more of the text exists, moves
    // the reader back to `at` over a window that reaches further and answers
    // true; false when the failure stands.
    virtual bool retryWithMore(jsontext::Reader &reader, const jsontext::Reader::Checkpoint &at) = 0;
    // Whether the window holds the text's end.
    virtual bool reachesEnd() const = 0;
    // Where `bytes` (inside the current window) lie in the cache file, when
    // the text is one and its values may be left there.
    virtual std::optional<CacheFilePlace> placeOf(QByteArrayView bytes) const
    {
        Q_UNUSED(bytes);
        return std::nullopt;
    }
};

// Whether the reader stopped at the end of a window with more text after it:
// a value read there (a number) may have been cut short.
inline bool stoppedAtWindowEnd(const jsontext::Reader &reader, const InputWindow *window)
{
    return window && reader.atInputEnd() && !window->reachesEnd();
}

// Runs `attempt` (which answers whether it read what it should) from the
// reader's position, over as much of the text as it needs. Without a window
// the text is all there and the attempt runs once. An attempt must leave no
// trace but in the reader and in what it assigns afresh when it runs again.
template <typename Attempt>
bool readWithinWindow(jsontext::Reader &reader, InputWindow *window, Attempt &&attempt)
{
    if (!window)
        return attempt();
    if (!window->topUp(reader))
        return false;
    jsontext::Reader::Checkpoint at = reader.checkpoint();
    while (!attempt()) {
        if (!window->retryWithMore(reader, at))
            return false;
        at = reader.checkpoint();
    }
    return true;
}
