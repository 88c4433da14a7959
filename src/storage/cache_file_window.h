#pragma once

// The window through which a restore reads the cache file (see
// OpenedCacheFile): a buffer of a few hundred kilobytes, refilled from the file as
// the reader goes, and grown only for a value larger than itself.

#include "storage/cache_file.h"
#include "storage/input_window.h"

#include <QByteArray>
#include <QByteArrayView>

class CacheFileWindow : public InputWindow {
public:
    static constexpr qsizetype defaultSpan = 256 * 1024;  // read while still in the core's cache

    // `span`: the bytes a window holds (tests choose small ones).
    explicit CacheFileWindow(const cachefile::OpenedCacheFile &file, qsizetype span = defaultSpan);
    // The same, also telling the places of values in `file` (placeOf).
    explicit CacheFileWindow(std::shared_ptr<const cachefile::OpenedCacheFile> file, qsizetype span = defaultSpan);

    // The first window, from the file's start. False on a read error.
    bool start();
    QByteArrayView view() const { return QByteArrayView(buffer_.constData(), filled_); }

    bool topUp(jsontext::Reader &reader) override;
    bool retryWithMore(jsontext::Reader &reader, const jsontext::Reader::Checkpoint &at) override;
    bool reachesEnd() const override { return offset_ + filled_ == file_.size(); }
    std::optional<CacheFilePlace> placeOf(QByteArrayView bytes) const override;

private:
    // Keeps the bytes from `from` (in the window) on, at the buffer's start,
    // and fills the buffer, made at least `span` long, from the file.
    bool moveTo(const char *from, qsizetype span);

    const cachefile::OpenedCacheFile &file_;
    std::shared_ptr<const cachefile::OpenedCacheFile> placesIn_;  // set when places are told
    qsizetype span_;
    // Refilled when less than this is left ahead of the reader.
    qsizetype lowWater_;
    QByteArray buffer_;
    qint64 offset_ = 0;  // of the buffer's first byte in the file
    qsizetype filled_ = 0;
};
