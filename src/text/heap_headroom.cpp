#include "text/heap_headroom.h"

#include <cstdlib>  // defines __GLIBC__ with the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keepHeapHeadroom()
{
#if defined(__GLIBC__)
    // The heap grows and shrinks in steps of this much more than asked for.
    constexpr int headroomBytes = 4 * 1024 * 1024;
    mallopt(M_TOP_PAD, headroomBytes);
#endif
}
