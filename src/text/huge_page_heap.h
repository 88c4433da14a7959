#pragma once

// Starts the process once more with the C library's heap set to one arena
// backed by transparent huge pages (glibc.malloc.arena_max=1,
// glibc.malloc.hugetlb=1). Filling a large message cache then faults memory
// in 2 MiB at a time instead of 4 KiB: on machines where a page fault is
// slow (virtual machines) that halves the processor time of a restore and
// of a first save. Per-thread arenas are what keep huge pages away
// otherwise: the C library advises huge pages only for the main heap.
//
// The C library reads these settings only when a process starts, hence the
// restart. Call first thing in main(): returns at once when no restart is
// due (already restarted, the user set GLIBC_TUNABLES, a C library without
// the setting, or exec failed); never returns when the restart happens. In
// the restarted process the variables are removed again, so programs it
// starts (a viewer for an attachment) run with their own defaults.
void restartWithHugePageHeap(char **argv);

enum class HugePageHeapStep {
    Restart,           // set the variables and exec
    ClearAfterRestart, // this is the restarted process: remove the variables
    Keep,              // nothing to do
};

// The decision, from GLIBC_TUNABLES, the restart marker and the C library's
// version (nullptr: not glibc).
HugePageHeapStep hugePageHeapStep(const char *tunables, const char *restartMarker, const char *libcVersion);
