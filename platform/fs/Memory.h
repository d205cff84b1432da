#pragma once

namespace platform {

// Has every large block (a megabyte or more: a folder's listing, a plan, a queue of a
// million names) mapped on its own and given back to the system as soon as it is freed.
// By default glibc raises that limit to the size of each large block freed, up to 32 MB,
// so that the next listings come from the heap and stay there once freed: the process
// would keep the footprint of its largest moment long after it. Call once, at start.
void giveLargeBlocksBack();

} // namespace platform
