#include "platform/fs/Memory.h"

#include <cstdlib> // defines __GLIBC__ with glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void giveLargeBlocksBack()
{
#if defined(__GLIBC__)
    // Thresholds set by hand stay where they are put. The trim threshold is set too, to
    // twice the other as glibc pairs them: one that a block freed before this call has
    // raised would keep up to 64 MB of freed heap in the process.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 2 << 20);
#endif
}

} // namespace platform
