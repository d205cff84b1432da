#pragma once

#include <cstdint>
#include <string>

namespace platform {

// seconds since 1970-01-01 UTC as this machine's local time, "2026-12-22 08:45:01".
std::string localTimeText(std::int64_t seconds);

} // namespace platform
