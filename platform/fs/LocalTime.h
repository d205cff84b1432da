#pragma once

#include <cstdint>
#include <string>

namespace platform {

// |seconds| since 1970-01-01 UTC as this machine's local time, "2026-12-22 08:45:01".
std::string localTimeText(std::int64_t seconds);

// The same as RFC 3339 writes it: in UTC, "2026-12-22T07:45:01Z", and in this machine's
// local time with its offset from UTC, "2026-12-22T08:45:01+01:00".
std::string utcTimeRfc3339(std::int64_t seconds);
std::string localTimeRfc3339(std::int64_t seconds);

} // namespace platform
