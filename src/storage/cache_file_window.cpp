/*
 * Slides a buffer over an opened file so that a jsontext::Reader can parse it in pieces. start
 * fills the first window; topUp then refills when few bytes remain ahead, and retryWithMore makes
 * room for a value that did not fit. Both go through moveTo and resume the reader afterwards,
 * since its old pointers no longer hold.
 */
#include "storage/cache_file_window.h"

#include <algorithm>
#include <cstring>

CacheFileWindow::CacheFileWindow(const cachefile::OpenedCacheFile &file, qsizetype span)
    : file_(file), span_(std::max<qsizetype>(span, 64)), lowWater_(span_ / 16)
{
}

CacheFileWindow::CacheFileWindow(std::shared_ptr<const cachefile::OpenedCacheFile> file, qsizetype span)
    : CacheFileWindow(*file, span)
{
    placesIn_ = std::move(file);
}

std::optional<CacheFilePlace> CacheFileWindow::placeOf(QByteArrayView bytes) const
{
    // Only bytes inside the current window have a place: at 20 in a window starting at 900, the
    // file offset is 920.
    const qsizetype at = bytes.data() - buffer_.constData();
    if (!placesIn_ || at < 0 || at + bytes.size() > filled_)
        return std::nullopt;
    return CacheFilePlace{placesIn_, offset_ + at, bytes.size(), writtenBytesCheck(bytes)};
}

bool CacheFileWindow::start()
{
    offset_ = 0;
    filled_ = 0;
    return moveTo(buffer_.constData(), span_);
}

bool CacheFileWindow::moveTo(const char *from, qsizetype span)
{
    // With 1000 bytes held from file offset 0 and `from` at 900, the last 100 move to the front,
    // offset_ becomes 900 and reading continues at file offset 1000.
    const qsizetype keepFrom = from - buffer_.constData();
    const qsizetype keep = filled_ - keepFrom;
    if (buffer_.size() < span) {
        QByteArray larger(span, Qt::Uninitialized);
        if (keep > 0)
            std::memcpy(larger.data(), from, size_t(keep));
        buffer_ = std::move(larger);
    } else if (keep > 0 && keepFrom > 0) {
        std::memmove(buffer_.data(), from, size_t(keep));
    }
    offset_ += keepFrom;
    filled_ = keep;
    const qsizetype wanted = qsizetype(std::min<qint64>(buffer_.size(), file_.size() - offset_));
    if (wanted > filled_ && !file_.readAt(offset_ + filled_, buffer_.data() + filled_, wanted - filled_))
        return false;
    filled_ = std::max(filled_, wanted);
    return true;
}

bool CacheFileWindow::topUp(jsontext::Reader &reader)
{
    const qsizetype ahead = filled_ - (reader.position() - buffer_.constData());
    if (reachesEnd() || ahead >= lowWater_)
        return true;
    const jsontext::Reader::Checkpoint at = reader.checkpoint();
    if (!moveTo(at.position, span_))
        return false;
    reader.resumeOn(view(), at);
    return true;
}

bool CacheFileWindow::retryWithMore(jsontext::Reader &reader, const jsontext::Reader::Checkpoint &at)
{
    if (reachesEnd())
        return false;
    // At least twice what the value had: a value of any size takes a few
    // attempts, and the window never holds much more than the largest one.
    const qsizetype held = filled_ - (at.position - buffer_.constData());
    // Dropping what precedes the value may free enough room by itself; with span_ 1000 and 800
    // bytes held, 1600 are asked for.
    if (!moveTo(at.position, std::max(span_, 2 * held)))
        return false;
    reader.resumeOn(view(), at);
    return true;
}
