#include "text/consumed_input.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Releasing in large steps keeps the system calls rare.
constexpr std::ptrdiff_t releaseStep = 8 * 1024 * 1024;

} // namespace

ConsumedInputReleaser::ConsumedInputReleaser(const QByteArray &buffer)
{
    if (!buffer.isDetached() || buffer.size() < 2 * releaseStep)
        return;  // shared (another holder still reads it) or too small to matter
    begin_ = buffer.constData();
    end_ = begin_ + buffer.size();
    releasedUpTo_ = begin_;
}

void ConsumedInputReleaser::releaseBefore(const char *position)
{
    if (!begin_ || position < releasedUpTo_ + releaseStep || position > end_)
        return;
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Whole pages only, inside the buffer.
    const std::uintptr_t from = (std::uintptr_t(releasedUpTo_) + page - 1) & ~(page - 1);
    const std::uintptr_t to = std::uintptr_t(position) & ~(page - 1);
    if (to > from && ::madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED) == 0)
        releasedUpTo_ = reinterpret_cast<const char *>(to);
}
