#pragma once

namespace platform {

// The number of processors this process may run on (its CPU affinity, as nproc counts
// them), at least 1.
unsigned usableProcessors();

} // namespace platform
