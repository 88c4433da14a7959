#include "text/huge_page_heap.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace {

constexpr const char *tunablesVariable = "GLIBC_TUNABLES";
constexpr const char *restartMarkerVariable = "TAVRIMAIL_HEAP_RESTARTED";
constexpr const char *hugePageHeapTunables = "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1";

// glibc.malloc.hugetlb came with glibc 2.35.
bool knowsHugePageTunable(const char *libcVersion)
{
    int major = 0, minor = 0;
    if (!libcVersion || std::sscanf(libcVersion, "%d.%d", &major, &minor) != 2)
        return false;
    return major > 2 || (major == 2 && minor >= 35);
}

const char *libcVersion()
{
#if defined(__GLIBC__)
    return gnu_get_libc_version();
#else
    return nullptr;
#endif
}

} // namespace

HugePageHeapStep hugePageHeapStep(const char *tunables, const char *restartMarker, const char *version)
{
    if (restartMarker)
        return HugePageHeapStep::ClearAfterRestart;
    // Settings the user chose stand as they are.
    if (tunables || !knowsHugePageTunable(version))
        return HugePageHeapStep::Keep;
    return HugePageHeapStep::Restart;
}

void restartWithHugePageHeap(char **argv)
{
    switch (hugePageHeapStep(std::getenv(tunablesVariable), std::getenv(restartMarkerVariable), libcVersion())) {
    case HugePageHeapStep::Keep:
        return;
    case HugePageHeapStep::ClearAfterRestart:
        // The marker is set only together with our own GLIBC_TUNABLES.
        unsetenv(restartMarkerVariable);
        unsetenv(tunablesVariable);
        return;
    case HugePageHeapStep::Restart:
        break;
    }
    if (setenv(tunablesVariable, hugePageHeapTunables, 1) != 0 || setenv(restartMarkerVariable, "1", 1) != 0) {
        unsetenv(tunablesVariable);
        unsetenv(restartMarkerVariable);
        return;
    }
    execv("/proc/self/exe", argv);
    // Still here: the program file is gone or not executable; run as we are.
    unsetenv(tunablesVariable);
    unsetenv(restartMarkerVariable);
}
