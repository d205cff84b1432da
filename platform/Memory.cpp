#include "platform/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void giveLargeBlocksBack()
{
#if defined(__GLIBC__)
    // A threshold set by hand also stops glibc from moving it, and the trim threshold, later.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

} // namespace platform
